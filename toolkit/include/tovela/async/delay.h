// delay(duration): an awaitable that resumes the awaiting operation on the
// current loop's thread once `duration` has passed on that loop's clock.
#pragma once

#include <chrono>
#include <coroutine>

#include "event_loop.h"

namespace tovela::async {

class DelayAwaiter {
 public:
  explicit DelayAwaiter(EventLoop::Duration duration) : duration_(duration) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> awaiting) {
    EventLoop::requireCurrent().startTimer(duration_, [awaiting] { awaiting.resume(); });
  }
  void await_resume() const noexcept {}

 private:
  EventLoop::Duration duration_;
};

template <typename Rep, typename Period>
DelayAwaiter delay(std::chrono::duration<Rep, Period> duration) {
  return DelayAwaiter(std::chrono::duration_cast<EventLoop::Duration>(duration));
}

}  // namespace tovela::async
