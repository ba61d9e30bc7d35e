// Password hashing and checking on threads of their own. Argon2 is slow and takes much
// memory on purpose; run on the request threads, a flood of sign-ups or sign-ins would
// take them all and every read and write would wait behind it. Here at most `threads`
// jobs run at once and at most `queueLength` more wait; a job beyond that is refused
// at once, so that its caller can answer "try again" and no more request threads than
// threads + queueLength are ever tied up waiting for a hash.
//
// Threads: run() may be called from any thread and blocks until its job is done.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <vector>

namespace tovela::backend {

class HashingPool {
 public:
  HashingPool(size_t threads, size_t queueLength);
  // Runs what is still queued, then joins the threads.
  ~HashingPool();
  HashingPool(const HashingPool&) = delete;
  HashingPool& operator=(const HashingPool&) = delete;

  // Runs `job` on a pool thread and returns its result, or nothing at once when the
  // pool is full. An exception thrown by the job comes out of run().
  template <class F>
  std::optional<std::invoke_result_t<F&>> run(F&& job) {
    std::optional<std::invoke_result_t<F&>> result;
    if (!runAndWait([&] { result.emplace(job()); })) return std::nullopt;
    return result;
  }

 private:
  struct Job;
  bool runAndWait(const std::function<void()>& work);
  void serve();

  const size_t capacity_;  // running and waiting jobs together
  std::mutex mutex_;
  std::condition_variable queued_;
  std::deque<Job*> queue_;
  size_t admitted_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace tovela::backend
