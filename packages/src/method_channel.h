// Calls and event subscriptions over the process's BinaryMessenger, encoded with
// the channel codec's method envelope. Loop thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "tovela/async/task.h"
#include "tovela/codec/method.h"
#include "tovela/packages/backend_error.h"

namespace tovela::packages::detail {

// Thrown by invoke() for an error reply; also for a channel without a handler
// (code "channel-error") and a reply that cannot be read (code "bad-reply").
class CallError : public std::runtime_error {
 public:
  explicit CallError(codec::MethodError error)
      : std::runtime_error(error.message), error_(std::move(error)) {}
  const codec::MethodError& error() const { return error_; }

 private:
  codec::MethodError error_;
};

async::Task<codec::Value> invoke(std::string channel, std::string method,
                                 codec::Value arguments = {});

// invoke(), with every failure turned into a BackendException carrying the
// error's tag (from its details, else `defaultTag`).
async::Task<codec::Value> invokeBackend(std::string channel, std::string method,
                                        codec::Value arguments, std::string defaultTag);
BackendException toBackendException(const codec::MethodError& error, const std::string& defaultTag);

// A subscription to the events of one per-subscription channel: while it lives,
// events sent on `channel` reach the handlers on the loop thread. Destroying it
// removes the handler and tells the native side with `cancelMethod`.
class EventSubscription {
 public:
  using OnEvent = std::function<void(const codec::Value&)>;
  using OnError = std::function<void(const codec::MethodError&)>;

  // A fresh channel name under `baseChannel`.
  static std::string newChannelName(const std::string& baseChannel);

  EventSubscription(std::string baseChannel, std::string eventChannel, std::string cancelMethod,
                    OnEvent onEvent, OnError onError);
  EventSubscription(const EventSubscription&) = delete;
  EventSubscription& operator=(const EventSubscription&) = delete;
  ~EventSubscription();

  const std::string& channel() const { return eventChannel_; }

 private:
  std::string baseChannel_;
  std::string eventChannel_;
  std::string cancelMethod_;
};

}  // namespace tovela::packages::detail
