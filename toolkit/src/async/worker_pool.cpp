/*
 * Runs submitted jobs on a fixed set of threads that share one queue guarded by a mutex;
 * destruction drops the queued jobs and joins each thread once its current job ends.
 */
#include "tovela/async/worker_pool.h"

namespace tovela::async {

WorkerPool::WorkerPool(std::size_t threads) {
  // A request for zero threads still gets one, so submitted jobs can run.
  if (threads == 0) threads = 1;
  threads_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    dropped.swap(jobs_);
  }
  jobAdded_.notify_all();
  for (auto& thread : threads_) thread.join();
  // Dropped jobs release their promises here, which fail their futures.
}

void WorkerPool::submit(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    // Jobs submitted during destruction are dropped.
    if (stopping_) return;
    jobs_.push_back(std::move(job));
  }
  jobAdded_.notify_one();
}

void WorkerPool::work() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      jobAdded_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      // Stopping takes priority over queued jobs, which the destructor has already taken away.
      if (stopping_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job();
  }
}

}  // namespace tovela::async
