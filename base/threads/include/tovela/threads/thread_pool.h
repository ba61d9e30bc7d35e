// ThreadPool: a fixed set of threads for blocking work (network, disk, a backend call),
// so that the thread that asks for it (a UI loop, an engine's platform thread) never
// blocks. The toolkit's WorkerPool and the plug-ins' workers are this pool.
//
// Guarantees:
// - submit() may be called from any thread, also from a job; jobs start in the order
//   they were submitted, each on the first free thread.
// - A job that throws is dropped with its exception: jobs report their own failures.
// - Destruction stops taking jobs, destroys the jobs not started without running them,
//   lets the running ones finish and joins the threads. Jobs that are not run are
//   destroyed outside the pool's lock, so what they own (a promise that fails its
//   future, a responder that answers when dropped) may even submit again: it is
//   refused.
// - Never destroy the pool from one of its own jobs.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tovela::threads {

class ThreadPool {
 public:
  explicit ThreadPool(std::size_t threads = 2);
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  // Any thread. Once destruction has begun the job is destroyed at once, unrun.
  void submit(std::function<void()> job);

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable jobAdded_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace tovela::threads
