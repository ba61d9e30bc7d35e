/*
 * Implements the registrar and messenger C functions over one shared Core, which holds the loop,
 * the native and app-side handler maps, and the registrars. App-to-native calls go through
 * AppMessenger::send: it posts to the loop, looks up the native handler, and passes a heap reply
 * handle that TovelaMessengerSendReply frees while fulfilling the call's promise. Native-to-app
 * sends post closures that run the app handler on the loop. Messengers, reply handles and posted
 * closures hold only weak references to Core, so they do nothing once the engine is gone or shut
 * down.
 */
#include "tovela/plugins/in_process_engine.h"

#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "tovela/async/future.h"

using tovela::Bytes;

struct TovelaMessenger {
  // Weak, so a messenger pointer kept by a plug-in after the engine is destroyed finds no Core
  // instead of a dangling one.
  std::weak_ptr<tovela::plugins::testing::InProcessEngine::Core> core;
};

struct TovelaRegistrar {
  std::string name;
  // Embedded, so TovelaRegistrarGetMessenger returns an address that stays fixed as long as the
  // registrar does.
  TovelaMessenger messenger;
  TovelaRegistrarShutdownCallback shutdownCallback = nullptr;
  void* shutdownData = nullptr;
};

struct TovelaReplyHandle {
  // Shared with the closure in send; the handle is allocated per call and deleted by
  // TovelaMessengerSendReply.
  std::shared_ptr<tovela::async::Promise<Bytes>> promise;
  std::weak_ptr<tovela::plugins::testing::InProcessEngine::Core> core;
};

namespace tovela::plugins::testing {

struct InProcessEngine::Core {
  std::shared_ptr<async::detail::LoopCore> loop;
  // Guards alive, nativeHandlers and registrars.
  std::mutex mutex;
  bool alive = true;
  struct NativeHandler {
    TovelaMessengerRef messenger;
    TovelaMessageHandler handler;
    void* userData;
  };
  std::map<std::string, NativeHandler> nativeHandlers;
  std::map<std::string, BinaryMessenger::Handler> appHandlers;  // loop thread only
  // Held by unique_ptr so registrar addresses stay stable as the map grows.
  std::map<std::string, std::unique_ptr<TovelaRegistrar>> registrars;

  bool isAlive() {
    std::lock_guard lock(mutex);
    return alive;
  }
};

namespace {

class AppMessenger : public BinaryMessenger {
 public:
  explicit AppMessenger(std::shared_ptr<InProcessEngine::Core> core) : core_(std::move(core)) {}

  async::Future<Bytes> send(const std::string& channel, Bytes message) override {
    auto promise = std::make_shared<async::Promise<Bytes>>();
    auto future = promise->future();
    std::weak_ptr<InProcessEngine::Core> weak = core_;
    core_->loop->post([weak, channel, message = std::move(message), promise] {
      auto core = weak.lock();
      if (!core || !core->isAlive()) {
        promise->setError(std::make_exception_ptr(ChannelError("the engine has shut down")));
        return;
      }
      // The handler is copied out under the lock and called after the lock is released, so a
      // handler that calls TovelaMessengerSetHandler does not deadlock.
      std::optional<InProcessEngine::Core::NativeHandler> handler;
      {
        std::lock_guard lock(core->mutex);
        auto found = core->nativeHandlers.find(channel);
        if (found != core->nativeHandlers.end()) handler = found->second;
      }
      if (!handler) {
        promise->setError(
            std::make_exception_ptr(ChannelError("no handler for channel " + channel)));
        return;
      }
      // Ownership of the handle passes to the native side until it replies.
      auto* reply = new TovelaReplyHandle{promise, weak};
      handler->handler(handler->messenger, channel.c_str(), message.data(), message.size(), reply,
                       handler->userData);
    });
    return future;
  }

  void setHandler(const std::string& channel, Handler handler) override {
    if (handler) {
      // Touches appHandlers without the lock, so it must run on the loop thread; an empty handler
      // removes the channel.
      core_->appHandlers[channel] = std::move(handler);
    } else {
      core_->appHandlers.erase(channel);
    }
  }

 private:
  std::shared_ptr<InProcessEngine::Core> core_;
};

}  // namespace

InProcessEngine::InProcessEngine(async::EventLoop& loop) : core_(std::make_shared<Core>()) {
  core_->loop = loop.core();
  appMessenger_ = std::make_unique<AppMessenger>(core_);
  // The previous instance is kept and restored in the destructor, after shutdown.
  previousInstance_ = BinaryMessenger::setInstance(appMessenger_.get());
}

InProcessEngine::~InProcessEngine() {
  shutdown();
  BinaryMessenger::setInstance(previousInstance_);
}

TovelaRegistrarRef InProcessEngine::registrar(const std::string& name) {
  std::lock_guard lock(core_->mutex);
  // operator[] makes an empty slot on first use; later calls with the same name return the same
  // pointer.
  auto& slot = core_->registrars[name];
  if (!slot) {
    slot = std::make_unique<TovelaRegistrar>();
    slot->name = name;
    slot->messenger.core = core_;
  }
  return slot.get();
}

BinaryMessenger& InProcessEngine::appMessenger() {
  return *appMessenger_;
}

void InProcessEngine::shutdown() {
  std::vector<std::pair<TovelaRegistrarShutdownCallback, void*>> callbacks;
  {
    std::lock_guard lock(core_->mutex);
    if (!core_->alive) return;
    for (auto& [name, registrar] : core_->registrars) {
      if (registrar->shutdownCallback) {
        callbacks.emplace_back(registrar->shutdownCallback, registrar->shutdownData);
      }
    }
  }
  // Callbacks run outside the lock, since they may call back into functions here that take it. The
  // engine is marked dead only after they finish, so they can still send.
  for (auto& [callback, data] : callbacks) callback(data);
  std::lock_guard lock(core_->mutex);
  core_->alive = false;
  // Registrars are kept, so refs already handed out stay valid.
  core_->nativeHandlers.clear();
}

}  // namespace tovela::plugins::testing

using tovela::BinaryMessenger;
using tovela::plugins::testing::InProcessEngine;

extern "C" {

TovelaMessengerRef TovelaRegistrarGetMessenger(TovelaRegistrarRef registrar) {
  return &registrar->messenger;
}

void TovelaMessengerSetHandler(TovelaMessengerRef messenger, const char* channel,
                               TovelaMessageHandler handler, void* user_data) {
  auto core = messenger->core.lock();
  if (!core) return;
  std::lock_guard lock(core->mutex);
  // After shutdown, new handlers are ignored.
  if (!core->alive) return;
  if (handler) {
    core->nativeHandlers[channel] = {messenger, handler, user_data};
  } else {
    core->nativeHandlers.erase(channel);
  }
}

void TovelaMessengerSendReply(TovelaReplyHandleRef reply, const uint8_t* data, size_t size) {
  // The handle is deleted on every path, whether or not the reply is delivered.
  std::unique_ptr<TovelaReplyHandle> owned(reply);
  auto core = owned->core.lock();
  if (!core || !core->isAlive()) return;  // the promise breaks when dropped
  owned->promise->setValue(Bytes(data, data + size));
}

int TovelaMessengerSend(TovelaMessengerRef messenger, const char* channel, const uint8_t* data,
                        size_t size) {
  auto core = messenger->core.lock();
  if (!core || !core->isAlive()) return 0;
  std::weak_ptr<InProcessEngine::Core> weak = core;
  // Returns 1 only if the loop accepted the post; the app handler's reply is discarded.
  return core->loop->post([weak, name = std::string(channel), bytes = Bytes(data, data + size)] {
    auto strong = weak.lock();
    if (!strong || !strong->isAlive()) return;
    auto found = strong->appHandlers.find(name);
    if (found == strong->appHandlers.end()) return;
    auto handler = found->second;  // may replace itself while it runs
    handler(bytes, [](Bytes) {});
  })
             ? 1
             : 0;
}

int TovelaMessengerSendWithReply(TovelaMessengerRef messenger, const char* channel,
                                 const uint8_t* data, size_t size, TovelaReplyCallback callback,
                                 void* user_data) {
  auto core = messenger->core.lock();
  if (!core || !core->isAlive()) return 0;
  std::weak_ptr<InProcessEngine::Core> weak = core;
  return core->loop->post([weak, name = std::string(channel), bytes = Bytes(data, data + size),
                           callback, user_data] {
    auto strong = weak.lock();
    BinaryMessenger::Handler handler;
    if (strong && strong->isAlive()) {
      auto found = strong->appHandlers.find(name);
      if (found != strong->appHandlers.end()) handler = found->second;
    }
    if (!handler) {
      // With no handler or a dead engine, the callback gets null data and 0 as its third argument;
      // a delivered reply gets 1.
      if (callback) callback(nullptr, 0, 0, user_data);
      return;
    }
    handler(bytes, [callback, user_data](Bytes reply) {
      if (callback) callback(reply.data(), reply.size(), 1, user_data);
    });
  })
             ? 1
             : 0;
}

void TovelaRegistrarSetShutdownCallback(TovelaRegistrarRef registrar,
                                        TovelaRegistrarShutdownCallback callback, void* user_data) {
  // A later call replaces the earlier callback; each registrar keeps one.
  registrar->shutdownCallback = callback;
  registrar->shutdownData = user_data;
}

}  // extern "C"
