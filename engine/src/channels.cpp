/*
 * Routes messages between native plug-ins and the app library through one ChannelHub per engine.
 * App-to-plug-in messages are posted to the UI thread, dispatched to the channel's handler, and
 * answered through a TovelaReplyHandle with TovelaMessengerSendReply. Plug-in-to-app messages are
 * posted, handed to the app's message callback, and the app's answer returns through
 * respondFromApp to the plug-in's callback. The C handles and posted tasks reach the hub only
 * through the shared HubLink; shutdown sets its hub to null under the mutex, so anything arriving
 * later is dropped. shutdown also answers every pending app reply with no reply and runs each
 * registrar's shutdown callback at most once.
 */
#include "channels.h"

#include <atomic>

#include "diagnostics.h"

// The C handles. The messenger refers to its hub through a shared link that the hub
// clears on shutdown; everything after that is dropped.
struct HubLink {
  // Guards hub and poster, which C calls on any thread read while the UI thread may be shutting
  // down.
  std::mutex mutex;
  tovela::engine::ChannelHub* hub = nullptr;
  // Kept beside the hub so other threads can post work without touching the hub itself.
  std::shared_ptr<tovela::engine::TaskPoster> poster;
};

struct TovelaMessenger {
  std::shared_ptr<HubLink> link;
};

struct TovelaRegistrar {
  std::string name;
  // Every registrar of a hub points to the hub's one messenger.
  TovelaMessengerRef messenger;
  TovelaRegistrarShutdownCallback shutdownCallback = nullptr;
  void* shutdownUserData = nullptr;
};

// An app-to-native message waiting for the plug-in's answer.
struct TovelaReplyHandle {
  std::shared_ptr<HubLink> link;
  TovelaAppReplyCallback callback;
  void* userData;
  // Replies may come from any thread; exchange lets only the first answer through.
  std::atomic<bool> answered{false};
};

// A native-to-app message waiting for the app's answer.
struct TovelaAppReply {
  TovelaReplyCallback callback;
  void* userData;
};

namespace tovela::engine {
namespace {

// The hub of a link while the engine runs; UI thread only (the hub is not shared).
ChannelHub* liveHub(const std::shared_ptr<HubLink>& link) {
  // The lock orders this read after shutdown's write, so a null result means shut down.
  std::lock_guard lock(link->mutex);
  return link->hub;
}

std::shared_ptr<TaskPoster> posterOf(const std::shared_ptr<HubLink>& link) {
  std::lock_guard lock(link->mutex);
  // Null once the hub is gone, even though the link still holds the poster, so late replies are
  // dropped.
  return link->hub ? link->poster : nullptr;
}

}  // namespace

ChannelHub::ChannelHub(std::shared_ptr<TaskPoster> poster, AppEndpoint* app)
    : poster_(std::move(poster)), app_(app) {
  // The messenger holds the link; reply handles and posted tasks copy the shared pointer, so the
  // link outlives the hub.
  auto link = std::make_shared<HubLink>();
  link->hub = this;
  link->poster = poster_;
  messenger_ = new TovelaMessenger{std::move(link)};
}

ChannelHub::~ChannelHub() {
  shutdown();
}

TovelaRegistrarRef ChannelHub::registrarFor(const std::string& pluginName) {
  // A second call with the same name returns the same registrar; a new one starts without a
  // shutdown callback.
  auto it = registrars_.find(pluginName);
  if (it != registrars_.end()) return it->second;
  auto* registrar = new TovelaRegistrar{pluginName, messenger_};
  registrars_.emplace(pluginName, registrar);
  return registrar;
}

void ChannelHub::setHandler(const std::string& channel, TovelaMessageHandler handler,
                            void* userData) {
  // Ignored after shutdown; a handler replaces any earlier one for the channel, and null removes
  // it.
  if (shutDown_) return;
  if (handler) {
    handlers_[channel] = Handler{handler, userData};
  } else {
    handlers_.erase(channel);
  }
}

void ChannelHub::sendFromApp(const std::string& channel, std::vector<uint8_t> message,
                             TovelaAppReplyCallback callback, void* userData) {
  if (shutDown_) return;
  std::shared_ptr<HubLink> link = messenger_->link;
  // Run as a posted task, so handlers run on the UI thread in posting order. The task captures
  // `this` but touches it only after the link shows the hub alive, and the destructor shuts down
  // first.
  poster_->post([this, link, channel, message = std::move(message), callback, userData] {
    if (!liveHub(link)) return;
    auto handler = handlers_.find(channel);
    if (handler == handlers_.end()) {
      // A channel without a handler answers at once with TOVELA_REPLY_NO_HANDLER and creates no
      // reply handle.
      if (callback) callback(userData, TOVELA_REPLY_NO_HANDLER, nullptr, 0);
      return;
    }
    auto* reply = new TovelaReplyHandle{link, callback, userData};
    handler->second.function(messenger_, channel.c_str(), message.data(), message.size(), reply,
                             handler->second.userData);
  });
}

void ChannelHub::deliverToApp(const std::string& channel, const std::vector<uint8_t>& message,
                              TovelaReplyCallback callback, void* userData) {
  // If the app is not attached or has no message callback, the sender hears at once with has_reply
  // 0.
  if (!app_->attached || !app_->callbacks.message) {
    if (callback) callback(nullptr, 0, 0, userData);
    return;
  }
  TovelaAppReplyRef reply = nullptr;
  // Only sends that want an answer get a reply handle; it is tracked so respondFromApp can reject
  // unknown or repeated handles and shutdown can fail those left over.
  if (callback) {
    reply = new TovelaAppReply{callback, userData};
    pendingAppReplies_.insert(reply);
  }
  app_->callbacks.message(app_->callbacks.app, channel.c_str(), message.data(), message.size(),
                          reply);
}

void ChannelHub::respondFromApp(TovelaAppReplyRef reply, bool handled, const uint8_t* data,
                                size_t size) {
  // erase returns 0 for a handle that was already answered or never issued, so such an answer is
  // only logged.
  if (!reply || pendingAppReplies_.erase(reply) == 0) {
    logLine("the app answered a message twice or with an unknown reply handle");
    return;
  }
  // Null data gives an empty copy; the bytes are copied because the app's buffer is not kept.
  std::vector<uint8_t> bytes(data, data + (data ? size : 0));
  std::unique_ptr<TovelaAppReply> owned(reply);
  std::shared_ptr<HubLink> link = messenger_->link;
  poster_->post([link, owned = std::shared_ptr<TovelaAppReply>(std::move(owned)),
                 bytes = std::move(bytes), handled] {
    if (!liveHub(link)) return;
    // An unhandled answer reaches the plug-in as null, 0 and has_reply 0.
    owned->callback(handled ? bytes.data() : nullptr, handled ? bytes.size() : 0, handled ? 1 : 0,
                    owned->userData);
  });
}

void ChannelHub::shutdown() {
  // Runs once; the destructor's call after an explicit shutdown does nothing.
  if (shutDown_) return;
  shutDown_ = true;
  {
    // The link is cleared first, so queued tasks and calls from other threads see the hub as gone
    // before anything else is torn down.
    std::lock_guard lock(messenger_->link->mutex);
    messenger_->link->hub = nullptr;
  }
  handlers_.clear();
  std::set<TovelaAppReplyRef> pending;
  // Swapped into a local set so callbacks that call back into the hub see no pending replies.
  pending.swap(pendingAppReplies_);
  for (TovelaAppReplyRef reply : pending) {
    reply->callback(nullptr, 0, 0, reply->userData);
    delete reply;
  }
  for (auto& [name, registrar] : registrars_) {
    if (registrar->shutdownCallback) {
      TovelaRegistrarShutdownCallback callback = registrar->shutdownCallback;
      // Cleared before the call, so each registrar's shutdown callback runs at most once.
      registrar->shutdownCallback = nullptr;
      callback(registrar->shutdownUserData);
    }
  }
}

}  // namespace tovela::engine

using tovela::engine::ChannelHub;

extern "C" {

TOVELA_ENGINE_API TovelaMessengerRef TovelaRegistrarGetMessenger(TovelaRegistrarRef registrar) {
  // A null registrar gives a null messenger.
  return registrar ? registrar->messenger : nullptr;
}

TOVELA_ENGINE_API void TovelaMessengerSetHandler(TovelaMessengerRef messenger, const char* channel,
                                                 TovelaMessageHandler handler, void* user_data) {
  // Null messenger or channel, or a hub already shut down, leaves the handlers unchanged.
  if (!messenger || !channel) return;
  if (ChannelHub* hub = tovela::engine::liveHub(messenger->link)) {
    hub->setHandler(channel, handler, user_data);
  }
}

TOVELA_ENGINE_API void TovelaMessengerSendReply(TovelaReplyHandleRef reply, const uint8_t* data,
                                                size_t size) {
  if (!reply) return;
  if (reply->answered.exchange(true)) {
    tovela::engine::logLine("a plug-in answered a message twice; the second answer is dropped");
    return;
  }
  // Copied before posting because the caller's buffer need not outlive this call.
  std::vector<uint8_t> bytes(data, data + (data ? size : 0));
  std::shared_ptr<tovela::engine::TaskPoster> poster = tovela::engine::posterOf(reply->link);
  // Owned from here on, so the handle is freed on every path: when dropped below, or after the
  // posted task runs.
  std::shared_ptr<TovelaReplyHandle> owned(reply);
  if (!poster) return;  // shut down: dropped, and the handle freed
  poster->post([owned, bytes = std::move(bytes)] {
    if (!tovela::engine::liveHub(owned->link)) return;
    // A message sent from the app without a callback takes no answer; the bytes are discarded.
    if (owned->callback) {
      owned->callback(owned->userData, TOVELA_REPLY_OK, bytes.data(), bytes.size());
    }
  });
}

TOVELA_ENGINE_API int TovelaMessengerSend(TovelaMessengerRef messenger, const char* channel,
                                          const uint8_t* data, size_t size) {
  // The same path with no callback, so the app's answer, if any, is not passed on.
  return TovelaMessengerSendWithReply(messenger, channel, data, size, nullptr, nullptr);
}

TOVELA_ENGINE_API int TovelaMessengerSendWithReply(TovelaMessengerRef messenger,
                                                   const char* channel, const uint8_t* data,
                                                   size_t size, TovelaReplyCallback callback,
                                                   void* user_data) {
  // Returns 0 for a null messenger or channel or after shutdown; otherwise it reports whether the
  // poster accepted the task.
  if (!messenger || !channel) return 0;
  std::vector<uint8_t> bytes(data, data + (data ? size : 0));
  // The hub pointer is only dereferenced on the UI thread, inside the posted task,
  // after checking that the link still names it.
  std::shared_ptr<HubLink> link = messenger->link;
  ChannelHub* hub;
  std::shared_ptr<tovela::engine::TaskPoster> poster;
  {
    std::lock_guard lock(link->mutex);
    hub = link->hub;
    poster = link->poster;
  }
  if (!hub) return 0;
  const bool posted = poster->post(
      [link, hub, name = std::string(channel), bytes = std::move(bytes), callback, user_data] {
        // Drops the message unless the link still names the hub read above.
        if (tovela::engine::liveHub(link) != hub) return;
        hub->deliverToApp(name, bytes, callback, user_data);
      });
  return posted ? 1 : 0;
}

TOVELA_ENGINE_API void TovelaRegistrarSetShutdownCallback(TovelaRegistrarRef registrar,
                                                          TovelaRegistrarShutdownCallback callback,
                                                          void* user_data) {
  if (!registrar) return;
  // Replaces any earlier callback; a null callback means none runs at shutdown.
  registrar->shutdownCallback = callback;
  registrar->shutdownUserData = user_data;
}

}  // extern "C"
