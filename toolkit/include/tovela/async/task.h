// Task<T>: an asynchronous operation written as a C++20 coroutine.
//
// - A Task starts at once: the call runs the body synchronously up to its first
//   suspension, so whatever the operation does before its first wait has happened
//   when the call returns.
// - `co_await task` waits for it (from another Task) and gives its value, or
//   rethrows its error. The awaiting coroutine resumes on the thread where the
//   awaited Task finished, which is the loop's thread for everything of the UI.
// - Dropping the Task object without awaiting it detaches the operation
//   (fire-and-forget): it runs on, and an error that escapes it is reported once
//   through reportUncaughtError and nothing else happens.
// - A Task is awaited at most once.
#pragma once

#include <coroutine>
#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>

#include "errors.h"
#include "event_loop.h"

namespace tovela::async {

template <typename T = void>
class Task;

namespace detail {

struct TaskPromiseBase {
  std::coroutine_handle<> continuation;
  std::exception_ptr error;
  EventLoop* owner = nullptr;  // set when detached and adopted by a loop
  bool detached = false;
  bool observed = false;

  std::suspend_never initial_suspend() noexcept { return {}; }

  struct FinalAwaiter {
    bool await_ready() noexcept { return false; }
    template <typename Promise>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> handle) noexcept {
      TaskPromiseBase& promise = handle.promise();
      if (promise.continuation) return promise.continuation;
      if (promise.detached) {
        if (promise.error) reportUncaughtError(promise.error);
        if (promise.owner) promise.owner->releaseDetached(handle);
        handle.destroy();
      }
      return std::noop_coroutine();
    }
    void await_resume() noexcept {}
  };
  FinalAwaiter final_suspend() noexcept { return {}; }
  void unhandled_exception() noexcept { error = std::current_exception(); }
};

template <typename T>
struct TaskPromise : TaskPromiseBase {
  std::optional<T> value;
  Task<T> get_return_object() noexcept;
  template <typename U>
  void return_value(U&& result) {
    value.emplace(std::forward<U>(result));
  }
  T take() {
    observed = true;
    if (error) std::rethrow_exception(error);
    return std::move(*value);
  }
};

template <>
struct TaskPromise<void> : TaskPromiseBase {
  Task<void> get_return_object() noexcept;
  void return_void() noexcept {}
  void take() {
    observed = true;
    if (error) std::rethrow_exception(error);
  }
};

}  // namespace detail

template <typename T>
class [[nodiscard]] Task {
 public:
  using promise_type = detail::TaskPromise<T>;
  using Handle = std::coroutine_handle<promise_type>;

  Task() = default;
  explicit Task(Handle handle) : handle_(handle) {}
  Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Task& operator=(Task&& other) noexcept {
    if (this != &other) {
      release();
      handle_ = std::exchange(other.handle_, {});
    }
    return *this;
  }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() { release(); }

  bool done() const { return !handle_ || handle_.done(); }

  // Lets the operation run on by itself; see the header comment.
  void detach() { release(); }

  auto operator co_await() && noexcept { return Awaiter{handle_}; }
  auto operator co_await() & noexcept { return Awaiter{handle_}; }

 private:
  struct Awaiter {
    Handle handle;
    bool await_ready() const noexcept { return !handle || handle.done(); }
    void await_suspend(std::coroutine_handle<> awaiting) noexcept {
      handle.promise().continuation = awaiting;
    }
    T await_resume() {
      if (!handle) throw std::logic_error("awaiting an empty Task");
      return handle.promise().take();
    }
  };

  void release() {
    if (!handle_) return;
    Handle handle = std::exchange(handle_, {});
    promise_type& promise = handle.promise();
    if (handle.done()) {
      if (promise.error && !promise.observed) reportUncaughtError(promise.error);
      handle.destroy();
    } else if (loopIsTearingDown()) {
      // The operation that holds us is being destroyed with its loop: take our
      // part of the chain with it.
      handle.destroy();
    } else {
      promise.detached = true;
      if (EventLoop* loop = EventLoop::current()) {
        promise.owner = loop;
        loop->adoptDetached(handle);
      }
    }
  }

  Handle handle_;
};

namespace detail {
template <typename T>
Task<T> TaskPromise<T>::get_return_object() noexcept {
  return Task<T>(std::coroutine_handle<TaskPromise<T>>::from_promise(*this));
}
inline Task<void> TaskPromise<void>::get_return_object() noexcept {
  return Task<void>(std::coroutine_handle<TaskPromise<void>>::from_promise(*this));
}
}  // namespace detail

}  // namespace tovela::async
