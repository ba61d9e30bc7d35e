/*
 * Exercises the event loop's timers, task queue and cross-thread posting, and the worker pool that
 * resumes coroutines on the loop. Timers run on a virtual clock moved by advance(), or on a clock
 * supplied by a callable; posted work and due timers run only when the test drives the loop with
 * runReady, advance or runUntil. Tests that start timers or coroutines install an EventLoop::Scope
 * first. The wake-handler and dropped-work tests use a loop with no Scope.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tovela/async/event_loop.h"
#include "tovela/async/task.h"
#include "tovela/async/worker_pool.h"

using namespace std::chrono_literals;
using tovela::async::ClockKind;
using tovela::async::EventLoop;
using tovela::async::Task;

namespace {

// Trace: advance(199ms) passes the 0ms and 100ms timers but stops short of the 200ms pair. The
// next 1ms reaches 200ms exactly, so a timer fires once the clock equals its due time. The two
// 200ms timers fire in start order.
TEST(EventLoopTest, TimersFireInDueOrderOnTheVirtualClock) {
  EventLoop loop(ClockKind::Virtual);
  EventLoop::Scope scope(loop);
  std::vector<std::string> fired;
  struct Case {
    std::chrono::milliseconds delay;
    const char* name;
  };
  // Started out of order; two share a due time and keep their start order.
  for (const Case& c : {Case{300ms, "c"}, Case{100ms, "a"}, Case{200ms, "b1"}, Case{200ms, "b2"},
                        Case{0ms, "now"}}) {
    loop.startTimer(c.delay, [&fired, name = c.name] { fired.push_back(name); });
  }
  auto cancelled = loop.startTimer(150ms, [&] { fired.push_back("cancelled"); });
  // Cancelled before the loop is driven, so "cancelled" never shows up, even though 150ms falls
  // inside the first advance.
  loop.cancelTimer(cancelled);

  EXPECT_TRUE(fired.empty()) << "nothing runs before the loop is driven";
  loop.advance(199ms);
  EXPECT_EQ(fired, (std::vector<std::string>{"now", "a"}));
  loop.advance(1ms);
  EXPECT_EQ(fired, (std::vector<std::string>{"now", "a", "b1", "b2"}));
  loop.advance(1s);
  EXPECT_EQ(fired, (std::vector<std::string>{"now", "a", "b1", "b2", "c"}));
  // Every timer has either fired or been cancelled, so none is pending.
  EXPECT_FALSE(loop.nextTimerDue().has_value());
}

TEST(EventLoopTest, ATimerSeesItsDueTimeAsNow) {
  EventLoop loop(ClockKind::Virtual);
  EventLoop::Scope scope(loop);
  const auto start = loop.now();
  EventLoop::Duration seen{};
  // The callback reads now() during a 1s advance and sees 250ms, not 1s: while a timer runs, the
  // clock stands at that timer's due time.
  loop.startTimer(250ms, [&] { seen = loop.now() - start; });
  loop.advance(1s);
  EXPECT_EQ(seen, EventLoop::Duration(250ms));
  EXPECT_EQ(loop.now() - start, EventLoop::Duration(1s));
}

TEST(EventLoopTest, ALoopOnAnEmbeddersClockFallsDueByThatClockAlone) {
  EventLoop::TimePoint embedderNow{7s};
  // The loop reads time only from this callable, so moving embedderNow is the only way to make a
  // timer due; runReady then fires what is due.
  EventLoop loop([&] { return embedderNow; });
  EventLoop::Scope scope(loop);
  bool fired = false;
  loop.startTimer(40ms, [&] { fired = true; });
  // The due time is the embedder's 7s plus the 40ms delay.
  EXPECT_EQ(loop.nextTimerDue(), EventLoop::TimePoint(7s + 40ms));
  embedderNow += 39ms;
  loop.runReady();
  EXPECT_FALSE(fired);
  embedderNow += 1ms;
  loop.runReady();
  EXPECT_TRUE(fired);
}

// A task posted from inside a running task goes behind the already-queued task 2, yet still runs
// in the same runReady pass, which returns the count of three.
TEST(EventLoopTest, PostedTasksRunInOrderAndNeverInsidePost) {
  EventLoop loop;
  EventLoop::Scope scope(loop);
  std::vector<int> ran;
  loop.post([&] {
    ran.push_back(1);
    loop.post([&] { ran.push_back(3); });
  });
  loop.post([&] { ran.push_back(2); });
  EXPECT_TRUE(ran.empty());
  EXPECT_EQ(loop.runReady(), 3u);
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

TEST(EventLoopTest, PostingFromAnotherThreadWakesTheEmbedder) {
  EventLoop loop;
  std::atomic<int> wakes{0};
  loop.setWakeHandler([&] { ++wakes; });
  // The post comes from another thread; the handler counts the wake.
  std::thread([&] { loop.post([] {}); }).join();
  EXPECT_EQ(wakes.load(), 1);
  loop.post([] {});  // the queue was not empty: at most one wake is pending
  EXPECT_EQ(wakes.load(), 1);
  loop.runReady();
  // runReady emptied the queue, so this post wakes the embedder again.
  loop.post([] {});
  EXPECT_EQ(wakes.load(), 2);
}

TEST(EventLoopTest, WorkPostedAfterTheLoopIsGoneIsDropped) {
  std::shared_ptr<tovela::async::detail::LoopCore> core;
  {
    EventLoop loop;
    // The core is shared and outlives the loop; post on it then returns false and never runs the
    // task.
    core = loop.core();
  }
  EXPECT_FALSE(core->post([] { FAIL() << "ran on a destroyed loop"; }));
}

TEST(WorkerPoolTest, ContinuationsRunOnTheLoopThreadWhenAWorkerCompletes) {
  EventLoop loop;
  EventLoop::Scope scope(loop);
  tovela::async::WorkerPool pool(2);
  const auto loopThread = std::this_thread::get_id();
  std::thread::id workerThread, resumedOn;
  std::string failure;
  bool finished = false;

  // Each co_await runs its callable on a pool worker. The value, or the thrown exception, is
  // handed back where the coroutine resumes on the loop thread.
  auto operation = [&]() -> Task<> {
    int value = co_await tovela::async::runInBackground(pool, [&] {
      workerThread = std::this_thread::get_id();
      return 42;
    });
    resumedOn = std::this_thread::get_id();
    EXPECT_EQ(value, 42);
    try {
      co_await tovela::async::runInBackground(
          pool, []() -> int { throw std::runtime_error("disk full"); });
    } catch (const std::exception& e) {
      failure = e.what();
    }
    finished = true;
  };
  auto task = operation();
  // runUntil keeps running the loop until the predicate holds; a false result means the limit ran
  // out first.
  ASSERT_TRUE(loop.runUntil([&] { return finished; }, 120s));  // only a hang exceeds it
  EXPECT_NE(workerThread, loopThread);
  EXPECT_EQ(resumedOn, loopThread);
  EXPECT_EQ(failure, "disk full");
}

}  // namespace
