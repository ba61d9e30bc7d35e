// EventLoop: the single-threaded loop on which all UI work runs.
//
// Guarantees:
// - Posted tasks run on the loop's thread in the order they were posted, never
//   inside post() itself. post() may be called from any thread.
// - Timers run on the loop's thread in order of their due time; timers due at the
//   same time run in the order they were started. A cancelled timer never runs.
// - Work runs only while the owner drives the loop: runReady(), advance() (virtual
//   clock) or runUntil(). An embedder that has its own message loop installs a wake
//   handler and calls runReady() when woken and when nextTimerDue() has passed.
// - Time comes from one clock: the system's steady clock, a virtual clock that only
//   advance() moves, or a clock function the embedder gives (the clock its own timers
//   run on), so that due times and the embedder's timers never disagree.
// - Destroying the loop drops its pending tasks and timers without running them,
//   and destroys the fire-and-forget operations that are still suspended on it.
//   Work posted to a destroyed loop (from a worker thread, say) is dropped.
//
// The loop that runs on a thread is made current there with EventLoop::Scope;
// awaitables and futures use EventLoop::current() to know where to resume.
#pragma once

#include <chrono>
#include <coroutine>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace tovela::async {

enum class ClockKind { Real, Virtual };

namespace detail {
struct LoopCore;
}

class EventLoop {
 public:
  using Clock = std::chrono::steady_clock;
  using Duration = Clock::duration;
  using TimePoint = Clock::time_point;
  using TimerId = std::uint64_t;
  // Reads an embedder's clock on the loop thread; it must never go back.
  using ClockFunction = std::function<TimePoint()>;

  explicit EventLoop(ClockKind clock = ClockKind::Real);
  // A loop whose time is `clock` (of kind Real: time passes without advance()).
  explicit EventLoop(ClockFunction clock);
  ~EventLoop();
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  // Makes a loop current on this thread for the scope's lifetime.
  class Scope {
   public:
    explicit Scope(EventLoop& loop);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    EventLoop* previous_;
  };

  // The loop made current on this thread, or null.
  static EventLoop* current();
  // The current loop; a programming error (std::logic_error) when there is none.
  static EventLoop& requireCurrent();

  // Any thread.
  void post(std::function<void()> task);

  // Loop thread. A zero or negative delay makes the timer due at once (it still
  // runs only when the loop is driven, never inside this call).
  TimerId startTimer(Duration delay, std::function<void()> callback);
  void cancelTimer(TimerId id);

  TimePoint now() const;
  ClockKind clockKind() const { return clockKind_; }

  // Runs posted tasks and due timers, and whatever they post, until nothing is
  // ready. Returns how many tasks and timers ran.
  std::size_t runReady();

  // Virtual clock only: moves time forward by `duration`, running every timer that
  // falls due on the way at its due time, with ready tasks run in between.
  void advance(Duration duration);

  // Drives the loop until `done()` is true or `timeout` has passed (real time),
  // sleeping while there is nothing to do (until the next timer is due by the loop's
  // clock). With a virtual clock, time jumps to the next timer when nothing else is
  // ready. Returns done().
  bool runUntil(const std::function<bool()>& done, Duration timeout);

  std::optional<TimePoint> nextTimerDue() const;
  bool hasReadyWork() const;

  // Called (from any thread) when work is posted to an empty queue, and (on the
  // loop thread) when the earliest timer changes.
  void setWakeHandler(std::function<void()> handler);

  // A handle through which other threads post to this loop; it stays valid after
  // the loop is gone, and posts through it are then dropped.
  std::shared_ptr<detail::LoopCore> core() const { return core_; }

  // Fire-and-forget operations register here so that the loop can destroy those
  // still suspended when it goes away.
  void adoptDetached(std::coroutine_handle<> handle);
  void releaseDetached(std::coroutine_handle<> handle);

 private:
  struct Timer {
    TimerId id;
    std::function<void()> callback;
  };
  using TimerQueue = std::multimap<TimePoint, Timer>;

  bool runPostedBatch(std::size_t& ran);
  bool fireOneDueTimer(TimePoint limit, std::size_t& ran);
  void notifyTimersChanged();

  ClockKind clockKind_;
  TimePoint virtualNow_{};
  ClockFunction clock_;
  std::shared_ptr<detail::LoopCore> core_;
  TimerQueue timers_;
  std::unordered_map<TimerId, TimerQueue::iterator> timerIndex_;
  TimerId nextTimerId_ = 1;
  std::unordered_set<void*> detached_;
};

// True while an EventLoop is destroying its suspended operations; Task uses it to
// tear a chain of operations down instead of detaching its parts.
bool loopIsTearingDown();

}  // namespace tovela::async
