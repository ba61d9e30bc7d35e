// WorkerPool: threads for blocking work (network, disk), so that the loop's
// thread never blocks.
//
// runInBackground(pool, fn) runs fn on a worker and completes the returned Future
// on the loop that was current at the call; an exception thrown by fn becomes the
// Future's error. The pool's destructor waits for the jobs that are running and
// drops those not yet started (their Futures then fail with BrokenPromise).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

#include "future.h"

namespace tovela::async {

class WorkerPool {
 public:
  explicit WorkerPool(std::size_t threads = 2);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Any thread.
  void submit(std::function<void()> job);

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable jobAdded_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

template <typename Function>
auto runInBackground(WorkerPool& pool, Function function)
    -> Future<std::invoke_result_t<Function>> {
  using Result = std::invoke_result_t<Function>;
  auto promise = std::make_shared<Promise<Result>>();
  auto future = promise->future();
  pool.submit([promise, function = std::move(function)]() mutable {
    try {
      if constexpr (std::is_void_v<Result>) {
        function();
        promise->setValue();
      } else {
        promise->setValue(function());
      }
    } catch (...) {
      promise->setError(std::current_exception());
    }
  });
  return future;
}

}  // namespace tovela::async
