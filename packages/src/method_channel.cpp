/*
 * Sends method calls over the installed BinaryMessenger and decodes the replies, turning every
 * failure into a CallError, or into a BackendException through invokeBackend. An EventSubscription
 * binds a handler to its own event channel while it lives. When destroyed, it removes the handler
 * and sends a cancel call without waiting for it.
 */
#include "method_channel.h"

#include "tovela/async/errors.h"
#include "tovela/services/binary_messenger.h"

namespace tovela::packages::detail {

namespace {

// Looked up on every use, so a missing messenger surfaces as a channel-error CallError in the same
// way as a failed send.
BinaryMessenger& messenger() {
  BinaryMessenger* instance = BinaryMessenger::instance();
  if (instance == nullptr) {
    throw CallError({"channel-error", "No channel messenger is installed.", {}});
  }
  return *instance;
}

}  // namespace

async::Task<codec::Value> invoke(std::string channel, std::string method, codec::Value arguments) {
  Bytes reply;
  try {
    Bytes message =
        codec::encodeMethodCall(codec::MethodCall{std::move(method), std::move(arguments)});
    reply = co_await messenger().send(channel, std::move(message));
  } catch (const CallError&) {
    throw;
  } catch (const std::exception& error) {
    throw CallError({"channel-error", error.what(), {}});
  }
  // Needs a value before the try block; the decode overwrites it.
  codec::MethodReply decoded = codec::MethodReply::success();
  try {
    decoded = codec::decodeMethodReply(reply);
  } catch (const std::exception& error) {
    throw CallError({"bad-reply", std::string("The reply cannot be read: ") + error.what(), {}});
  }
  // An error envelope is thrown as it came, keeping its code, message and details.
  if (!decoded.isSuccess()) throw CallError(decoded.error());
  co_return decoded.value();
}

BackendException toBackendException(const codec::MethodError& error,
                                    const std::string& defaultTag) {
  std::string tag = defaultTag;
  // A string "tag" entry in the details overrides defaultTag; a missing or non-string entry keeps
  // the default.
  if (const codec::Value* given = error.details.find("tag");
      given != nullptr && given->kind() == codec::Kind::String) {
    tag = given->asString();
  }
  return BackendException(tag, error.code, error.message);
}

async::Task<codec::Value> invokeBackend(std::string channel, std::string method,
                                        codec::Value arguments, std::string defaultTag) {
  try {
    codec::Value reply =
        co_await invoke(std::move(channel), std::move(method), std::move(arguments));
    co_return reply;
  } catch (const CallError& error) {
    throw toBackendException(error.error(), defaultTag);
  }
}

namespace {

// Swallows every std::exception, so a cancel that fails, for example with no messenger, goes
// unreported.
async::Task<> cancelQuietly(std::string channel, std::string method, std::string eventChannel) {
  try {
    codec::Value arguments = codec::Map{{"channel", codec::Value(std::move(eventChannel))}};
    co_await invoke(std::move(channel), std::move(method), std::move(arguments));
  } catch (const std::exception&) {
  }
}

}  // namespace

std::string EventSubscription::newChannelName(const std::string& baseChannel) {
  // One counter starting at 1 is shared by all base channels, giving names such as base/events/1
  // and base/events/2. It is a plain static, and the header limits these calls to the loop thread.
  static uint64_t next = 1;
  return baseChannel + "/events/" + std::to_string(next++);
}

EventSubscription::EventSubscription(std::string baseChannel, std::string eventChannel,
                                     std::string cancelMethod, OnEvent onEvent, OnError onError)
    : baseChannel_(std::move(baseChannel)),
      eventChannel_(std::move(eventChannel)),
      cancelMethod_(std::move(cancelMethod)) {
  messenger().setHandler(
      eventChannel_, [onEvent = std::move(onEvent), onError = std::move(onError)](
                         Bytes message, BinaryMessenger::Reply reply) {
        // Each event is acknowledged with an empty reply before decoding, so the sender gets an
        // answer even when decoding fails.
        if (reply) reply({});
        codec::MethodReply event = codec::MethodReply::success();
        try {
          event = codec::decodeMethodReply(message);
        } catch (const std::exception& error) {
          // An event that cannot be decoded reaches onError as bad-reply instead of throwing out
          // of the handler.
          onError({"bad-reply", std::string("An event cannot be read: ") + error.what(), {}});
          return;
        }
        if (event.isSuccess()) {
          onEvent(event.value());
        } else {
          onError(event.error());
        }
      });
}

EventSubscription::~EventSubscription() {
  BinaryMessenger* instance = BinaryMessenger::instance();
  // Without a messenger there is no handler to remove and no way to send the cancel, so the
  // destructor does nothing.
  if (instance == nullptr) return;
  instance->setHandler(eventChannel_, nullptr);
  // Fire and forget: the native side stops sending; nothing waits for it.
  static_cast<void>(cancelQuietly(baseChannel_, cancelMethod_, eventChannel_));
}

}  // namespace tovela::packages::detail
