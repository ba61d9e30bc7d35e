/*
 * Runs a single-threaded event loop. Tasks posted from any thread go into a shared core guarded by
 * its mutex, while timers sit outside the lock in a map ordered by due time. runReady alternates
 * between draining posted work and firing one due timer until neither is left, and advance and
 * runUntil drive it against a virtual or a real clock. A wake handler is told whenever the
 * earliest timer changes, and detached coroutines are tracked by address so that the destructor
 * can destroy them.
 */
#include "tovela/async/event_loop.h"

#include <algorithm>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "tovela/async/detail/loop_core.h"

namespace tovela::async {

namespace {
thread_local EventLoop* currentLoop = nullptr;
thread_local bool tearingDown = false;
}  // namespace

bool loopIsTearingDown() {
  return tearingDown;
}

EventLoop::EventLoop(ClockKind clock)
    : EventLoop(clock == ClockKind::Virtual ? ClockFunction([this] { return virtualNow_; })
                                            : ClockFunction(&Clock::now)) {
  clockKind_ = clock;
}

EventLoop::EventLoop(ClockFunction clock)
    : clockKind_(ClockKind::Real),
      clock_(std::move(clock)),
      core_(std::make_shared<detail::LoopCore>()) {}

EventLoop::~EventLoop() {
  {
    std::lock_guard lock(core_->mutex);
    core_->open = false;
    core_->wake = nullptr;
  }
  timerIndex_.clear();
  timers_.clear();
  {
    // Posted tasks are swapped out under the lock but destroyed only at the end of this block,
    // after the lock is released, so their destructors may take it.
    std::deque<std::function<void()>> dropped;
    {
      std::lock_guard lock(core_->mutex);
      dropped.swap(core_->posted);
    }
  }
  // Suspended fire-and-forget operations can never resume now; destroy them, and
  // with them the operations they wait for.
  const bool wasTearingDown = std::exchange(tearingDown, true);
  while (!detached_.empty()) {
    // Each handle is erased before it is destroyed, and the set is read afresh on every pass,
    // because destroying one frame may destroy others that remove their own addresses.
    void* address = *detached_.begin();
    detached_.erase(detached_.begin());
    std::coroutine_handle<>::from_address(address).destroy();
  }
  tearingDown = wasTearingDown;
  if (currentLoop == this) currentLoop = nullptr;
}

EventLoop::Scope::Scope(EventLoop& loop) : previous_(currentLoop) {
  currentLoop = &loop;
}
EventLoop::Scope::~Scope() {
  currentLoop = previous_;
}

EventLoop* EventLoop::current() {
  return currentLoop;
}

EventLoop& EventLoop::requireCurrent() {
  if (!currentLoop) throw std::logic_error("no event loop is current on this thread");
  return *currentLoop;
}

void EventLoop::post(std::function<void()> task) {
  core_->post(std::move(task));
}

EventLoop::TimerId EventLoop::startTimer(Duration delay, std::function<void()> callback) {
  const TimerId id = nextTimerId_++;
  const TimePoint due = now() + (delay > Duration::zero() ? delay : Duration::zero());
  // timers_ is a multimap keyed by due time, so timers with equal times fire in the order they
  // were started; timerIndex_ maps each id to its entry for cancellation.
  auto position = timers_.emplace(due, Timer{id, std::move(callback)});
  timerIndex_.emplace(id, position);
  if (position == timers_.begin()) notifyTimersChanged();
  return id;
}

void EventLoop::cancelTimer(TimerId id) {
  auto found = timerIndex_.find(id);
  if (found == timerIndex_.end()) return;
  const bool wasFirst = found->second == timers_.begin();
  timers_.erase(found->second);
  timerIndex_.erase(found);
  if (wasFirst) notifyTimersChanged();
}

EventLoop::TimePoint EventLoop::now() const {
  return clock_();
}

bool EventLoop::runPostedBatch(std::size_t& ran) {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(core_->mutex);
    batch.swap(core_->posted);
  }
  // Tasks posted while this batch runs wait for the next batch, so a task that keeps reposting
  // itself cannot starve the timers.
  if (batch.empty()) return false;
  EventLoop::Scope scope(*this);
  while (!batch.empty()) {
    auto task = std::move(batch.front());
    batch.pop_front();
    task();
    ++ran;
  }
  return true;
}

bool EventLoop::fireOneDueTimer(TimePoint limit, std::size_t& ran) {
  if (timers_.empty() || timers_.begin()->first > limit) return false;
  auto first = timers_.begin();
  // The entry is removed before its callback runs, so the callback may start timers or cancel any
  // id, its own included, without touching a dead entry.
  auto callback = std::move(first->second.callback);
  timerIndex_.erase(first->second.id);
  timers_.erase(first);
  notifyTimersChanged();
  EventLoop::Scope scope(*this);
  callback();
  ++ran;
  return true;
}

std::size_t EventLoop::runReady() {
  std::size_t ran = 0;
  for (;;) {
    const bool ranPosted = runPostedBatch(ran);
    // One timer per round, between posted batches: with two timers due now, each posting a task,
    // the order is timer one, its task, timer two, its task.
    const bool ranTimer = fireOneDueTimer(now(), ran);
    if (!ranPosted && !ranTimer) return ran;
  }
}

void EventLoop::advance(Duration duration) {
  if (clockKind_ != ClockKind::Virtual) {
    throw std::logic_error("advance() needs a loop with a virtual clock");
  }
  // Timers fire in due order with the clock set to each one's due time. For example,
  // advance(100ms) from 0 with timers at 30 and 80 fires them at 30 and 80 and leaves the clock at
  // 100.
  const TimePoint target = virtualNow_ + duration;
  runReady();
  while (!timers_.empty() && timers_.begin()->first <= target) {
    if (timers_.begin()->first > virtualNow_) virtualNow_ = timers_.begin()->first;
    runReady();
  }
  virtualNow_ = target;
  runReady();
}

bool EventLoop::runUntil(const std::function<bool()>& done, Duration timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    runReady();
    if (done()) return true;
    if (Clock::now() >= deadline) return false;
    if (clockKind_ == ClockKind::Virtual && !timers_.empty() && !hasReadyWork()) {
      virtualNow_ = std::max(virtualNow_, timers_.begin()->first);
      continue;
    }
    auto wakeAt = deadline;
    if (clockKind_ == ClockKind::Real && !timers_.empty()) {
      // The loop's clock need not be the system's: sleep for what is left by the loop's.
      wakeAt = std::min(wakeAt, Clock::now() + (timers_.begin()->first - now()));
    }
    std::unique_lock lock(core_->mutex);
    core_->workPosted.wait_until(lock, wakeAt, [this] { return !core_->posted.empty(); });
  }
}

std::optional<EventLoop::TimePoint> EventLoop::nextTimerDue() const {
  if (timers_.empty()) return std::nullopt;
  return timers_.begin()->first;
}

bool EventLoop::hasReadyWork() const {
  {
    std::lock_guard lock(core_->mutex);
    if (!core_->posted.empty()) return true;
  }
  return !timers_.empty() && timers_.begin()->first <= now();
}

void EventLoop::setWakeHandler(std::function<void()> handler) {
  std::lock_guard lock(core_->mutex);
  core_->wake = std::move(handler);
}

void EventLoop::notifyTimersChanged() {
  std::function<void()> wake;
  {
    std::lock_guard lock(core_->mutex);
    wake = core_->wake;
  }
  // The handler is copied out and called after the lock is released, so it may post work or set a
  // new handler without deadlocking.
  if (wake) wake();
}

void EventLoop::adoptDetached(std::coroutine_handle<> handle) {
  detached_.insert(handle.address());
}

void EventLoop::releaseDetached(std::coroutine_handle<> handle) {
  detached_.erase(handle.address());
}

}  // namespace tovela::async
