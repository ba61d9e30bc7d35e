/*
 * Runs posted tasks on a fixed pool of worker threads, which take tasks in posting order from one
 * shared deque. Destruction drops tasks not yet started, lets running ones finish and joins every
 * thread.
 */
#include "tovela/backend_kit/work_queue.h"

namespace tovela::backend_kit {

// Asking for zero threads still gives one, so posted tasks can run.
WorkQueue::WorkQueue(unsigned threads) {
  if (threads == 0) threads = 1;
  for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { run(); });
}

WorkQueue::~WorkQueue() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    tasks_.clear();
  }
  wake_.notify_all();
  for (auto& thread : threads_) thread.join();
}

void WorkQueue::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void WorkQueue::run() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
      if (stopping_) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    // An exception from a task is swallowed, so it cannot end its worker thread.
    try {
      task();
    } catch (...) {
    }
  }
}

}  // namespace tovela::backend_kit
