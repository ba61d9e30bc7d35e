// Promise<T> and Future<T>: a value that some other code, possibly on another
// thread, delivers later.
//
// - The Future belongs to the loop that was current when the Promise was made;
//   whoever awaits it resumes on that loop's thread, always by a posted task, never
//   inside setValue() or setError(), even when they are called on the loop thread.
// - setValue() and setError() may be called from any thread, once; later calls
//   are ignored.
// - A Promise destroyed without completing completes its Future with BrokenPromise.
// - A Future is awaited at most once.
#pragma once

#include <coroutine>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <variant>

#include "detail/loop_core.h"
#include "errors.h"
#include "event_loop.h"

namespace tovela::async {

namespace detail {

template <typename T>
struct FutureState {
  using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

  std::mutex mutex;
  std::optional<Stored> value;
  std::exception_ptr error;
  bool ready = false;
  std::coroutine_handle<> waiter;
  std::shared_ptr<LoopCore> loop;

  // Returns false when the state was already complete.
  template <typename Fill>
  bool complete(Fill&& fill) {
    std::coroutine_handle<> toResume;
    {
      std::lock_guard lock(mutex);
      if (ready) return false;
      fill(*this);
      ready = true;
      toResume = std::exchange(waiter, {});
    }
    if (toResume && loop) loop->post([toResume] { toResume.resume(); });
    return true;
  }
};

}  // namespace detail

template <typename T>
class Future {
 public:
  Future() = default;
  explicit Future(std::shared_ptr<detail::FutureState<T>> state) : state_(std::move(state)) {}

  bool valid() const { return state_ != nullptr; }
  bool ready() const {
    std::lock_guard lock(state_->mutex);
    return state_->ready;
  }

  auto operator co_await() const noexcept { return Awaiter{state_}; }

 private:
  struct Awaiter {
    std::shared_ptr<detail::FutureState<T>> state;
    bool await_ready() const {
      if (!state) throw std::logic_error("awaiting an empty Future");
      std::lock_guard lock(state->mutex);
      return state->ready;
    }
    bool await_suspend(std::coroutine_handle<> awaiting) {
      std::lock_guard lock(state->mutex);
      if (state->ready) return false;
      state->waiter = awaiting;
      return true;
    }
    T await_resume() {
      std::lock_guard lock(state->mutex);
      if (state->error) std::rethrow_exception(state->error);
      if constexpr (!std::is_void_v<T>) return std::move(*state->value);
    }
  };

  std::shared_ptr<detail::FutureState<T>> state_;
};

template <typename T>
class Promise {
 public:
  // Binds to the loop current on this thread (a programming error when none is).
  Promise() : Promise(EventLoop::requireCurrent()) {}
  explicit Promise(EventLoop& loop) : state_(std::make_shared<detail::FutureState<T>>()) {
    state_->loop = loop.core();
  }
  Promise(Promise&&) noexcept = default;
  Promise& operator=(Promise&& other) noexcept {
    if (this != &other) {
      abandon();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  Promise(const Promise&) = delete;
  Promise& operator=(const Promise&) = delete;
  ~Promise() { abandon(); }

  Future<T> future() const { return Future<T>(state_); }

  template <typename U = T>
  requires(!std::is_void_v<U>) bool setValue(U value) {
    return state_->complete([&](auto& state) { state.value.emplace(std::move(value)); });
  }
  template <typename U = T>
  requires std::is_void_v<U>
  bool setValue() {
    return state_->complete([](auto& state) { state.value.emplace(); });
  }
  bool setError(std::exception_ptr error) {
    return state_->complete([&](auto& state) { state.error = std::move(error); });
  }

 private:
  void abandon() {
    if (state_) {
      state_->complete([](auto& state) { state.error = std::make_exception_ptr(BrokenPromise()); });
    }
  }

  std::shared_ptr<detail::FutureState<T>> state_;
};

}  // namespace tovela::async
