/*
 * Tests Task coroutines awaiting Futures, other Tasks, delays and background results on a
 * virtual-clock loop. A task runs at once up to its first wait; completion only schedules its
 * resumption, which runReady or advance performs. The fixture swaps in an uncaught-error handler
 * that records described errors and restores the previous one in TearDown. This shows which
 * failures surface there instead of at an awaiter.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "tovela/async/delay.h"
#include "tovela/async/future.h"
#include "tovela/async/task.h"

using namespace std::chrono_literals;
using tovela::async::ClockKind;
using tovela::async::EventLoop;
using tovela::async::Future;
using tovela::async::Promise;
using tovela::async::Task;

namespace {

class TaskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // setUncaughtErrorHandler returns the handler it replaces, so TearDown can put it back.
    previousHandler_ = tovela::async::setUncaughtErrorHandler(
        [this](std::exception_ptr e) { reported_.push_back(tovela::async::describeError(e)); });
  }
  void TearDown() override { tovela::async::setUncaughtErrorHandler(previousHandler_); }

  EventLoop loop_{ClockKind::Virtual};
  EventLoop::Scope scope_{loop_};
  std::vector<std::string> reported_;
  tovela::async::UncaughtErrorHandler previousHandler_;
};

// Records a step on each side of its wait, so a test can see when the coroutine runs; returns
// twice the awaited value.
Task<int> waitFor(Future<int> future, std::vector<std::string>& steps) {
  steps.push_back("before wait");
  int value = co_await future;
  steps.push_back("after wait");
  co_return value * 2;
}

TEST_F(TaskTest, RunsSynchronouslyUpToItsFirstWait) {
  Promise<int> promise;
  std::vector<std::string> steps;
  // Creating the task already runs it up to the co_await.
  auto task = waitFor(promise.future(), steps);
  EXPECT_EQ(steps, std::vector<std::string>{"before wait"});

  promise.setValue(21);
  EXPECT_EQ(steps.size(), 1u) << "completing a promise never resumes inside the call";
  loop_.runReady();
  EXPECT_EQ(steps, (std::vector<std::string>{"before wait", "after wait"}));
  EXPECT_TRUE(task.done());
}

Task<int> outer(Future<int> future, std::vector<std::string>& steps) {
  int doubled = co_await waitFor(future, steps);
  co_return doubled + 1;
}

TEST_F(TaskTest, AwaitingATaskGivesItsValue) {
  Promise<int> promise;
  std::vector<std::string> steps;
  int result = 0;
  // Trace: 10 from the promise, doubled to 20 by waitFor, plus one in outer gives 21.
  auto collect = [&]() -> Task<> { result = co_await outer(promise.future(), steps); };
  auto task = collect();
  promise.setValue(10);
  loop_.runReady();
  EXPECT_EQ(result, 21);
  EXPECT_TRUE(reported_.empty());
}

Task<> failAfter(Future<int> future) {
  co_await future;
  throw std::runtime_error("boom");
}

TEST_F(TaskTest, AnAwaitedErrorIsRethrownAndNotReported) {
  Promise<int> promise;
  std::string caught;
  auto catcher = [&]() -> Task<> {
    try {
      // The awaited task's exception is rethrown here, so nothing reaches the uncaught-error
      // handler.
      co_await failAfter(promise.future());
    } catch (const std::exception& e) {
      caught = e.what();
    }
  };
  auto task = catcher();
  promise.setValue(1);
  loop_.runReady();
  EXPECT_EQ(caught, "boom");
  EXPECT_TRUE(reported_.empty());
}

TEST_F(TaskTest, AnErrorEscapingAFireAndForgetTaskIsReportedOnce) {
  struct Case {
    const char* name;
    bool failBeforeFirstWait;
  };
  // The first case completes the promise after detach, the second before it. Either way the error
  // leaves a detached task with no awaiter and must be reported exactly once.
  for (const Case& c : {Case{"after its first wait", false}, Case{"before any wait", true}}) {
    SCOPED_TRACE(c.name);
    reported_.clear();
    Promise<int> promise;
    if (c.failBeforeFirstWait) promise.setValue(0);
    // Drains anything the early setValue queued before the task is started.
    loop_.runReady();
    failAfter(promise.future()).detach();
    if (!c.failBeforeFirstWait) promise.setValue(0);
    loop_.runReady();
    // A second pass lets any duplicate report show up before the expectation counts them.
    loop_.runReady();
    EXPECT_EQ(reported_, std::vector<std::string>{"boom"});
  }
}

TEST_F(TaskTest, ADroppedPromiseFailsItsWaiter) {
  std::string caught;
  auto waiter = [&](Future<int> future) -> Task<> {
    try {
      co_await future;
    } catch (const tovela::async::BrokenPromise& e) {
      caught = e.what();
    }
  };
  // Declared outside the block so the task outlives the promise it waits on.
  Task<> task;
  {
    Promise<int> promise;
    task = waiter(promise.future());
  }
  loop_.runReady();
  EXPECT_FALSE(caught.empty());
}

TEST_F(TaskTest, DelayResumesWhenItsTimeHasPassed) {
  bool resumed = false;
  auto waiter = [&]() -> Task<> {
    co_await tovela::async::delay(1800ms);
    resumed = true;
  };
  auto task = waiter();
  // One millisecond short of the delay keeps the task suspended; the next millisecond reaches it.
  loop_.advance(1799ms);
  EXPECT_FALSE(resumed);
  loop_.advance(1ms);
  EXPECT_TRUE(resumed);
}

TEST(TaskTeardownTest, DestroyingTheLoopDestroysSuspendedOperations) {
  // A detached operation waiting on a timer, and a chain of two waiting on a
  // promise that outlives the loop: all go with the loop (the leak checker sees any
  // frame left behind), and completing the promise afterwards is harmless.
  struct Sentinel {
    bool* flag;
    // Records destruction of the coroutine frame that owns it.
    ~Sentinel() { *flag = true; }
  };
  bool timerWaiterDestroyed = false;
  bool chainDestroyed = false;
  std::unique_ptr<Promise<int>> outlivesLoop;
  {
    EventLoop loop(ClockKind::Virtual);
    EventLoop::Scope scope(loop);
    outlivesLoop = std::make_unique<Promise<int>>();
    auto waitLong = [](bool* flag) -> Task<> {
      Sentinel sentinel{flag};
      co_await tovela::async::delay(1h);
    };
    auto waitForever = [](Future<int> future, bool* flag) -> Task<> {
      Sentinel sentinel{flag};
      co_await future;
    };
    // A two-level chain: the outer task waits on the inner one, which waits on the promise.
    auto nested = [waitForever](Future<int> future, bool* flag) -> Task<> {
      co_await waitForever(future, flag);
    };
    waitLong(&timerWaiterDestroyed).detach();
    nested(outlivesLoop->future(), &chainDestroyed).detach();
    // The frames are still alive after a run, so only the loop's destruction can free them.
    loop.runReady();
    EXPECT_FALSE(timerWaiterDestroyed);
    EXPECT_FALSE(chainDestroyed);
  }
  EXPECT_TRUE(timerWaiterDestroyed);
  EXPECT_TRUE(chainDestroyed);
  // Completing a promise whose waiters were destroyed with the loop must do nothing harmful.
  outlivesLoop->setValue(1);
  outlivesLoop.reset();
}

}  // namespace
