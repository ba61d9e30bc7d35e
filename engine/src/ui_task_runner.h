// UiTaskRunner: the engine's tasks and timers, woven into the Win32 message loop of
// the thread that made it.
//
// - post() may be called from any thread; tasks run on the UI thread in posting
//   order, from a message of a hidden window of the runner's own. At most one such
//   "have work" message is pending at any time.
// - Timers run on the UI thread in due order; one Win32 timer is set for the earliest.
//   They run from that timer's message only, which ranks below input and painting:
//   timers that are always due (a slow animation) leave room for clicks and keys.
// - After shutdown() (or destruction) nothing runs any more; posts through a
//   TaskPoster that outlives the runner are dropped.
#pragma once

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace tovela::engine {

// The thread-safe posting side of a runner; stays valid after the runner is gone.
class TaskPoster {
 public:
  // False when the runner has shut down (the task is dropped).
  bool post(std::function<void()> task);

 private:
  friend class UiTaskRunner;
  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
  HWND window_ = nullptr;
  bool wakePending_ = false;
  bool alive_ = true;
};

class UiTaskRunner {
 public:
  using Clock = std::chrono::steady_clock;
  using TimerId = uint64_t;

  UiTaskRunner();
  ~UiTaskRunner();
  UiTaskRunner(const UiTaskRunner&) = delete;
  UiTaskRunner& operator=(const UiTaskRunner&) = delete;

  bool post(std::function<void()> task) { return poster_->post(std::move(task)); }
  const std::shared_ptr<TaskPoster>& poster() const { return poster_; }

  // UI thread. A delay of zero or less runs the timer from the next Win32 timer message.
  TimerId startTimer(Clock::duration delay, std::function<void()> callback);
  void cancelTimer(TimerId id);

  // Drops every task and timer; nothing runs afterwards. UI thread.
  void shutdown();
  bool isShutDown() const { return shutDown_; }

 private:
  static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  void runPostedTasks();
  void runDueTimers();
  bool eraseTimer(TimerId id);
  void scheduleTimerWake();

  std::shared_ptr<TaskPoster> poster_ = std::make_shared<TaskPoster>();
  HWND window_ = nullptr;
  bool shutDown_ = false;
  // Cleared by the destructor, so a task that destroys the runner stops the batch.
  std::shared_ptr<bool> exists_ = std::make_shared<bool>(true);
  std::multimap<Clock::time_point, TimerId> timerOrder_;
  struct Timer {
    Clock::time_point due;
    std::function<void()> callback;
  };
  std::unordered_map<TimerId, Timer> timers_;
  TimerId nextTimerId_ = 1;
  bool win32TimerSet_ = false;
  Clock::time_point win32Due_{};  // what the Win32 timer was set for
};

}  // namespace tovela::engine
