// A small pool of worker threads for the kit's blocking calls.
//
// post() may be called from any thread; tasks run in the order posted on the
// first free worker. Destruction stops taking tasks, lets the running ones finish,
// drops those not started, and joins the threads. A task that throws is dropped
// (tasks report their own failures).
#ifndef TOVELA_BACKEND_KIT_WORK_QUEUE_H_
#define TOVELA_BACKEND_KIT_WORK_QUEUE_H_

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tovela::backend_kit {

class WorkQueue {
 public:
  explicit WorkQueue(unsigned threads = 2);
  WorkQueue(const WorkQueue&) = delete;
  WorkQueue& operator=(const WorkQueue&) = delete;
  ~WorkQueue();

  void post(std::function<void()> task);

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace tovela::backend_kit

#endif  // TOVELA_BACKEND_KIT_WORK_QUEUE_H_
