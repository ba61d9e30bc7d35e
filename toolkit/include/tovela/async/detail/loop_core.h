// The part of an EventLoop that other threads may touch: its queue of posted tasks.
// Shared so that a worker finishing after the loop is gone posts into a closed
// queue instead of freed memory.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace tovela::async::detail {

struct LoopCore {
  std::mutex mutex;
  std::condition_variable workPosted;
  std::deque<std::function<void()>> posted;
  std::function<void()> wake;
  bool open = true;

  // Any thread. Returns false (and drops the task) when the loop is gone.
  bool post(std::function<void()> task) {
    std::function<void()> wakeHandler;
    {
      std::lock_guard lock(mutex);
      if (!open) return false;
      const bool wasEmpty = posted.empty();
      posted.push_back(std::move(task));
      if (wasEmpty) wakeHandler = wake;
    }
    workPosted.notify_all();
    if (wakeHandler) wakeHandler();
    return true;
  }
};

}  // namespace tovela::async::detail
