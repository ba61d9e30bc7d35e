// Streams of events: data, errors and one done event.
//
// StreamController<T> is the writing end; stream() gives Stream<T> handles that
// listeners subscribe to. Rules:
// - Events are delivered asynchronously: add(), addError() and close() post one
//   task per listener and event, so delivery never happens inside those calls and
//   each listener sees events in the order they were added.
// - A cancelled Subscription receives nothing more, not even events that were
//   already queued for it. Destroying a Subscription cancels it.
// - A single-subscriber stream buffers events until it is listened to; listening
//   to it twice is a programming error (std::logic_error). A broadcast stream
//   delivers to whoever is listening when an event is added and drops events when
//   nobody is; listening to a closed broadcast stream gives just the done event.
// - onListen runs when the first listener subscribes, onCancel when the last one
//   cancels (not when the stream is done).
// - Everything here runs on the thread of the loop that was current when the
//   controller was made.
#pragma once

#include <algorithm>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>
#include <variant>
#include <vector>

#include "detail/loop_core.h"
#include "event_loop.h"

namespace tovela::async {

enum class StreamKind { SingleSubscriber, Broadcast };

namespace detail {

template <typename T>
struct StreamListener {
  std::function<void(const T&)> onData;
  std::function<void(std::exception_ptr)> onError;
  std::function<void()> onDone;
  bool active = true;
};

struct DoneEvent {};

template <typename T>
using StreamEvent = std::variant<T, std::exception_ptr, DoneEvent>;

template <typename T>
struct StreamCore {
  StreamKind kind = StreamKind::SingleSubscriber;
  std::shared_ptr<LoopCore> loop;
  std::vector<std::shared_ptr<StreamListener<T>>> listeners;
  std::deque<StreamEvent<T>> buffered;  // single-subscriber, before listen
  bool closed = false;
  bool listenedOnce = false;
  std::function<void()> onListen;
  std::function<void()> onCancel;

  void deliver(const std::shared_ptr<StreamListener<T>>& listener, StreamEvent<T> event) {
    loop->post([listener, event = std::move(event)] {
      if (!listener->active) return;
      if (const T* data = std::get_if<T>(&event)) {
        if (listener->onData) listener->onData(*data);
      } else if (const auto* error = std::get_if<std::exception_ptr>(&event)) {
        if (listener->onError) listener->onError(*error);
      } else {
        listener->active = false;
        if (listener->onDone) listener->onDone();
      }
    });
  }

  void push(StreamEvent<T> event) {
    if (closed) throw std::logic_error("event added to a closed stream");
    if (std::holds_alternative<DoneEvent>(event)) closed = true;
    if (kind == StreamKind::SingleSubscriber && !listenedOnce) {
      buffered.push_back(std::move(event));
      return;
    }
    for (const auto& listener : listeners) deliver(listener, event);
    if (closed) listeners.clear();
  }

  void remove(const std::shared_ptr<StreamListener<T>>& listener) {
    auto found = std::find(listeners.begin(), listeners.end(), listener);
    if (found == listeners.end()) return;
    listeners.erase(found);
    if (listeners.empty() && onCancel) onCancel();
  }
};

}  // namespace detail

// A live subscription to a stream; move-only; cancels itself when destroyed.
class Subscription {
 public:
  Subscription() = default;
  template <typename T>
  Subscription(std::weak_ptr<detail::StreamCore<T>> core,
               std::shared_ptr<detail::StreamListener<T>> listener)
      : cancel_([core = std::move(core), listener = std::move(listener)] {
          listener->active = false;
          if (auto strong = core.lock()) strong->remove(listener);
        }) {}
  Subscription(Subscription&& other) noexcept : cancel_(std::exchange(other.cancel_, {})) {}
  Subscription& operator=(Subscription&& other) noexcept {
    if (this != &other) {
      cancel();
      cancel_ = std::exchange(other.cancel_, {});
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { cancel(); }

  void cancel() {
    if (auto cancel = std::exchange(cancel_, {})) cancel();
  }
  bool active() const { return static_cast<bool>(cancel_); }

 private:
  std::function<void()> cancel_;
};

template <typename T>
class Stream {
 public:
  Stream() = default;
  explicit Stream(std::shared_ptr<detail::StreamCore<T>> core) : core_(std::move(core)) {}

  bool valid() const { return core_ != nullptr; }
  bool isBroadcast() const { return core_ && core_->kind == StreamKind::Broadcast; }

  Subscription listen(std::function<void(const T&)> onData,
                      std::function<void(std::exception_ptr)> onError = {},
                      std::function<void()> onDone = {}) const {
    if (!core_) throw std::logic_error("listening to an empty Stream");
    auto& core = *core_;
    if (core.kind == StreamKind::SingleSubscriber && core.listenedOnce) {
      throw std::logic_error("a single-subscriber stream was listened to twice");
    }
    auto listener = std::make_shared<detail::StreamListener<T>>();
    listener->onData = std::move(onData);
    listener->onError = std::move(onError);
    listener->onDone = std::move(onDone);
    core.listenedOnce = true;

    if (core.kind == StreamKind::SingleSubscriber) {
      for (auto& event : core.buffered) core.deliver(listener, std::move(event));
      core.buffered.clear();
    } else if (core.closed) {
      core.deliver(listener, detail::DoneEvent{});
    }
    if (!core.closed) {
      core.listeners.push_back(listener);
      if (core.listeners.size() == 1 && core.onListen) core.onListen();
    }
    return Subscription(std::weak_ptr<detail::StreamCore<T>>(core_), listener);
  }

  friend bool operator==(const Stream& a, const Stream& b) { return a.core_ == b.core_; }

 private:
  std::shared_ptr<detail::StreamCore<T>> core_;
};

template <typename T>
class StreamController {
 public:
  explicit StreamController(StreamKind kind = StreamKind::SingleSubscriber,
                            std::function<void()> onListen = {},
                            std::function<void()> onCancel = {})
      : core_(std::make_shared<detail::StreamCore<T>>()) {
    core_->kind = kind;
    core_->loop = EventLoop::requireCurrent().core();
    core_->onListen = std::move(onListen);
    core_->onCancel = std::move(onCancel);
  }

  Stream<T> stream() const { return Stream<T>(core_); }

  void add(T value) {
    core_->push(detail::StreamEvent<T>(std::in_place_index<0>, std::move(value)));
  }
  void addError(std::exception_ptr error) {
    core_->push(detail::StreamEvent<T>(std::in_place_index<1>, std::move(error)));
  }
  void close() {
    if (!core_->closed) core_->push(detail::DoneEvent{});
  }

  bool isClosed() const { return core_->closed; }
  bool hasListener() const { return !core_->listeners.empty(); }

 private:
  std::shared_ptr<detail::StreamCore<T>> core_;
};

}  // namespace tovela::async
