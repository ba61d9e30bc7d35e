/*
 * Runs submitted work on a fixed set of threads while the caller blocks until its own job is done.
 * runAndWait builds a Job on the caller's stack, counts it in admitted_ against capacity_ and
 * queues a pointer to it. A serve() thread pops the job, runs it, frees the slot and then settles
 * the promise, which wakes the caller. admitted_ covers running and waiting jobs together, so a
 * job is refused once threads plus queue length are taken.
 */
#include "hashing_pool.h"

#include <algorithm>
#include <exception>
#include <future>

namespace tovela::backend {

// Lives on the caller's stack, and runAndWait does not return before the promise is settled, so
// the reference and the queued pointer stay valid while a pool thread uses them.
struct HashingPool::Job {
  const std::function<void()>& work;
  std::promise<void> done;
};

HashingPool::HashingPool(size_t threads, size_t queueLength)
    : capacity_(std::max<size_t>(1, threads) + queueLength) {
  for (size_t i = 0; i < std::max<size_t>(1, threads); ++i)
    threads_.emplace_back([this] { serve(); });
}

HashingPool::~HashingPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  queued_.notify_all();
  for (auto& t : threads_) t.join();
}

bool HashingPool::runAndWait(const std::function<void()>& work) {
  Job job{work, {}};
  std::future<void> done = job.done.get_future();
  {
    std::lock_guard lock(mutex_);
    if (admitted_ >= capacity_) return false;
    ++admitted_;
    queue_.push_back(&job);
  }
  queued_.notify_one();
  done.get();
  return true;
}

void HashingPool::serve() {
  for (;;) {
    Job* job;
    {
      std::unique_lock lock(mutex_);
      queued_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      // The queue is empty here only when stopping, so threads exit only after draining what is
      // queued.
      if (queue_.empty()) return;
      job = queue_.front();
      queue_.pop_front();
    }
    // An exception from the job travels through the promise, and done.get() rethrows it in the
    // caller.
    std::exception_ptr failure;
    try {
      job->work();
    } catch (...) {
      failure = std::current_exception();
    }
    // The slot is free before the caller wakes, so that a caller who submits again
    // at once is not refused by its own finished job.
    {
      std::lock_guard lock(mutex_);
      --admitted_;
    }
    if (failure)
      job->done.set_exception(failure);
    else
      job->done.set_value();
  }
}

}  // namespace tovela::backend
