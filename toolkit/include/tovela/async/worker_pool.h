// WorkerPool: threads for blocking work (network, disk), so that the loop's
// thread never blocks. It is the ThreadPool of tovela/threads/thread_pool.h (jobs
// start in order; destroying it drops the jobs not started).
//
// runInBackground(pool, fn) runs fn on a worker and completes the returned Future
// on the loop that was current at the call; an exception thrown by fn becomes the
// Future's error. A job the pool drops unrun fails its Future with BrokenPromise.
#pragma once

#include <exception>
#include <memory>
#include <type_traits>

#include "future.h"
#include "tovela/threads/thread_pool.h"

namespace tovela::async {

using WorkerPool = threads::ThreadPool;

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
