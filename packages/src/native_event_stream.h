// A stream of the events of one native subscription (the sign-in state, a live query).
// Loop thread only.
//
// Listening to the stream picks a fresh event channel under the plug-in's channel,
// installs its handler and calls `listenMethod` with {"channel": <name>} and the extra
// `arguments`; cancelling removes the handler and calls `cancelMethod`. Each event
// becomes a value through `decode`, which may throw a BackendException to report the
// event as an error of the stream; an error event, or a failed listen call, is an error
// of the stream too, tagged `tag` unless it names its own.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "method_channel.h"
#include "tovela/async/stream.h"
#include "tovela/async/task.h"
#include "tovela/codec/value.h"

namespace tovela::packages::detail {

struct NativeEvents {
  std::string channel;       // the plug-in's method channel
  std::string listenMethod;  // starts the events
  std::string cancelMethod;  // stops them
  codec::Map arguments;      // of the listen call, besides "channel"
  std::string tag;           // of errors that name none
};

template <typename T>
class NativeEventStream {
 public:
  using Decode = std::function<T(const codec::Value&)>;

  static async::Stream<T> open(NativeEvents events, Decode decode) {
    auto link = std::make_shared<NativeEventStream>(std::move(events), std::move(decode));
    // The stream's callbacks hold the link, and it holds the controller while the stream
    // is listened to; cancelling breaks that loop.
    link->controller_.emplace(
        async::StreamKind::SingleSubscriber, [link] { start(link); },
        [link] {
          link->subscription_.reset();
          link->controller_.reset();
        });
    return link->controller_->stream();
  }

  NativeEventStream(NativeEvents events, Decode decode)
      : events_(std::move(events)), decode_(std::move(decode)) {}

 private:
  using Weak = std::weak_ptr<NativeEventStream>;

  static void fail(const Weak& weak, std::exception_ptr error) {
    if (auto strong = weak.lock(); strong && strong->controller_) {
      strong->controller_->addError(std::move(error));
    }
  }

  static void start(const std::shared_ptr<NativeEventStream>& link) {
    const NativeEvents& events = link->events_;
    const std::string eventChannel = EventSubscription::newChannelName(events.channel);
    Weak weak = link;
    link->subscription_ = std::make_unique<EventSubscription>(
        events.channel, eventChannel, events.cancelMethod,
        [weak](const codec::Value& event) {
          auto strong = weak.lock();
          if (!strong || !strong->controller_) return;
          try {
            strong->controller_->add(strong->decode_(event));
          } catch (const BackendException&) {
            fail(weak, std::current_exception());
          }
        },
        [weak, tag = events.tag](const codec::MethodError& error) {
          fail(weak, std::make_exception_ptr(toBackendException(error, tag)));
        });
    codec::Map arguments = events.arguments;
    arguments.emplace("channel", codec::Value(eventChannel));
    static_cast<void>(requestEvents(events, std::move(arguments), weak));  // detached
  }

  static async::Task<> requestEvents(NativeEvents events, codec::Map arguments, Weak weak) {
    try {
      // Named first: GCC 12 destroys a temporary that lives across a suspension twice.
      auto listen = invokeBackend(events.channel, events.listenMethod,
                                  codec::Value(std::move(arguments)), events.tag);
      co_await listen;
    } catch (const BackendException&) {
      fail(weak, std::current_exception());
    }
  }

  NativeEvents events_;
  Decode decode_;
  std::optional<async::StreamController<T>> controller_;
  std::unique_ptr<EventSubscription> subscription_;
};

}  // namespace tovela::packages::detail
