/*
 * Wraps the host's C messenger for plug-ins. dispatch decodes each incoming call and hands it,
 * with a Responder, to the handler installed by setMethodHandler; decode failures and thrown
 * exceptions become error replies. A Responder owns one reply handle and answers it at most once,
 * through whichever of reply, success, error, move assignment or destruction comes first; later
 * calls do nothing. sendEvent pushes an encoded MethodReply to the app and expects no answer.
 */
#include "tovela/plugins/channel.h"

#include <map>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace tovela::plugins {

Responder::Responder(TovelaReplyHandleRef handle) : handle_(handle) {}

// The moved-from Responder is left without a handle, so its destructor sends no second answer.
Responder::Responder(Responder&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

Responder& Responder::operator=(Responder&& other) noexcept {
  if (this != &other) {
    // The handle being overwritten is still answered, so its caller gets an error instead of
    // waiting forever.
    if (handle_) error("internal", "The call was not answered.");
    handle_ = std::exchange(other.handle_, nullptr);
  }
  return *this;
}

Responder::~Responder() {
  if (handle_) error("internal", "The call was not answered.");
}

void Responder::reply(const codec::MethodReply& reply) {
  // Clearing the handle before sending makes every later call on this Responder a no-op.
  TovelaReplyHandleRef handle = std::exchange(handle_, nullptr);
  if (!handle) return;
  const std::vector<uint8_t> bytes = codec::encodeMethodReply(reply);
  TovelaMessengerSendReply(handle, bytes.data(), bytes.size());
}

void Responder::success(codec::Value value) {
  reply(codec::MethodReply::success(std::move(value)));
}

void Responder::error(const std::string& code, const std::string& message, codec::Value details) {
  reply(codec::MethodReply::failure(code, message, std::move(details)));
}

namespace {

// Handlers stay alive for the process; a channel's entry is replaced when it is
// installed again.
struct HandlerTable {
  std::mutex mutex;
  // Keyed by messenger and channel; the map owns the function whose raw pointer is given to the
  // messenger as user data.
  std::map<std::pair<TovelaMessengerRef, std::string>, std::shared_ptr<MethodHandler>> handlers;
};

HandlerTable& handlerTable() {
  static HandlerTable* table = new HandlerTable();
  return *table;
}

void dispatch(TovelaMessengerRef, const char*, const uint8_t* message, size_t size,
              TovelaReplyHandleRef reply, void* userData) {
  auto* handler = static_cast<MethodHandler*>(userData);
  Responder responder(reply);
  codec::MethodCall call;
  try {
    call = codec::decodeMethodCall(std::span<const uint8_t>(message, size));
  } catch (const std::exception& error) {
    responder.error("invalid-argument", std::string("The call cannot be read: ") + error.what());
    return;
  }
  // A handler that throws before it has handed the responder on answers with the
  // exception's text.
  try {
    (*handler)(call, responder);
  } catch (const std::exception& error) {
    // Argument checks such as requireString throw std::invalid_argument, so their text reaches the
    // caller: a missing "url" answers "invalid-argument" with `the argument "url" must be text`.
    // If the handler already handed the responder on, this call does nothing.
    responder.error("invalid-argument", error.what());
  } catch (...) {
    responder.error("internal", "unknown error");
  }
}

}  // namespace

void setMethodHandler(TovelaMessengerRef messenger, const std::string& channel,
                      MethodHandler handler) {
  auto shared = std::make_shared<MethodHandler>(std::move(handler));
  {
    std::lock_guard lock(handlerTable().mutex);
    handlerTable().handlers[{messenger, channel}] = shared;
  }
  TovelaMessengerSetHandler(messenger, channel.c_str(), &dispatch, shared.get());
}

bool sendEvent(TovelaMessengerRef messenger, const std::string& channel,
               const codec::MethodReply& event) {
  const std::vector<uint8_t> bytes = codec::encodeMethodReply(event);
  return TovelaMessengerSend(messenger, channel.c_str(), bytes.data(), bytes.size()) != 0;
}

const std::string& requireString(const codec::Value& arguments, const char* key) {
  const codec::Value* value = arguments.find(key);
  if (value == nullptr || value->kind() != codec::Kind::String) {
    throw std::invalid_argument(std::string("the argument \"") + key + "\" must be text");
  }
  // The reference points into arguments and is valid only while they live.
  return value->asString();
}

}  // namespace tovela::plugins
