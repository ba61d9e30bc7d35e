// AsyncSnapshot: what a stream view knows about its stream at one moment, and
// StreamSnapshotTracker, which follows a stream and keeps that snapshot current.
//
// Rules the tracker keeps (they are what a stream view's builder relies on):
// - subscribe(stream) cancels the previous subscription and starts waiting: no data, no
//   error, whatever the old stream had delivered. An empty stream handle gives `None`.
// - a data event gives `Active` with that data and no error;
// - an error event gives `Active` with that error and no data;
// - the done event gives `Done` and keeps the last data or error;
// - after unsubscribe() (or destruction) nothing more is delivered, not even queued events.
// The change callback runs after every change of the snapshot, never inside subscribe().
// UI thread only (the thread of the loop on which the stream delivers).
#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "tovela/async/errors.h"
#include "tovela/async/stream.h"

namespace tovela::controls {

enum class ConnectionState {
  None,     // no stream
  Waiting,  // subscribed, no event since
  Active,   // at least one event, stream still open
  Done,     // the stream has ended
};

template <typename T>
class AsyncSnapshot {
 public:
  static AsyncSnapshot nothing() { return AsyncSnapshot(ConnectionState::None); }
  static AsyncSnapshot waiting() { return AsyncSnapshot(ConnectionState::Waiting); }
  static AsyncSnapshot withData(ConnectionState state, T data) {
    AsyncSnapshot s(state);
    s.data_ = std::move(data);
    return s;
  }
  static AsyncSnapshot withError(ConnectionState state, std::exception_ptr error) {
    AsyncSnapshot s(state);
    s.error_ = std::move(error);
    return s;
  }

  ConnectionState connectionState() const { return state_; }
  bool isWaiting() const { return state_ == ConnectionState::Waiting; }
  bool hasData() const { return data_.has_value(); }
  bool hasError() const { return error_ != nullptr; }
  // The data; reading it when there is none is a programming error (std::logic_error).
  const T& data() const {
    if (!data_) throw std::logic_error("AsyncSnapshot has no data");
    return *data_;
  }
  const std::optional<T>& dataOrNothing() const { return data_; }
  std::exception_ptr error() const { return error_; }
  // The error's text form (what() of a std::exception), or empty without an error.
  std::string errorText() const { return error_ ? async::describeError(error_) : std::string(); }

  AsyncSnapshot inState(ConnectionState state) const {
    AsyncSnapshot s = *this;
    s.state_ = state;
    return s;
  }

 private:
  explicit AsyncSnapshot(ConnectionState state) : state_(state) {}

  ConnectionState state_;
  std::optional<T> data_;
  std::exception_ptr error_;
};

template <typename T>
class StreamSnapshotTracker {
 public:
  explicit StreamSnapshotTracker(std::function<void()> onChange) : onChange_(std::move(onChange)) {}
  StreamSnapshotTracker(const StreamSnapshotTracker&) = delete;
  StreamSnapshotTracker& operator=(const StreamSnapshotTracker&) = delete;

  void subscribe(async::Stream<T> stream) {
    subscription_.cancel();
    stream_ = std::move(stream);
    if (!stream_.valid()) {
      snapshot_ = AsyncSnapshot<T>::nothing();
      return;
    }
    snapshot_ = AsyncSnapshot<T>::waiting();
    subscription_ = stream_.listen(
        [this](const T& data) {
          update(AsyncSnapshot<T>::withData(ConnectionState::Active, data));
        },
        [this](std::exception_ptr error) {
          update(AsyncSnapshot<T>::withError(ConnectionState::Active, std::move(error)));
        },
        [this] { update(snapshot_.inState(ConnectionState::Done)); });
  }

  void unsubscribe() { subscription_.cancel(); }

  const AsyncSnapshot<T>& snapshot() const { return snapshot_; }
  const async::Stream<T>& stream() const { return stream_; }

 private:
  void update(AsyncSnapshot<T> next) {
    snapshot_ = std::move(next);
    if (onChange_) onChange_();
  }

  std::function<void()> onChange_;
  async::Stream<T> stream_;
  async::Subscription subscription_;
  AsyncSnapshot<T> snapshot_ = AsyncSnapshot<T>::nothing();
};

}  // namespace tovela::controls
