#include "tovela/threads/thread_pool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace tovela::threads {
namespace {

using namespace std::chrono_literals;

// Long enough that only a hang reaches it.
constexpr auto kHang = 60s;

// Runs `action` when the last copy of the job that owns it is destroyed.
struct OnDestroy {
  std::function<void()> action;
  ~OnDestroy() {
    if (action) action();
  }
};

TEST(ThreadPoolTest, JobsStartInOrderAndOneThatThrowsEndsNothing) {
  ThreadPool pool(1);
  std::vector<int> ran;
  std::promise<void> last;
  pool.submit([&] { ran.push_back(1); });
  pool.submit([] { throw std::runtime_error("the disk is full"); });
  pool.submit([&] { ran.push_back(2); });
  pool.submit([&] { last.set_value(); });
  ASSERT_EQ(last.get_future().wait_for(kHang), std::future_status::ready);
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

TEST(ThreadPoolTest, AJobThatNeverRanIsDestroyedOutsideThePoolsLock) {
  auto pool = std::make_unique<ThreadPool>(1);
  ThreadPool* raw = pool.get();
  std::promise<void> started, release;
  std::shared_future<void> released = release.get_future().share();
  pool->submit([&started, released] {
    started.set_value();
    released.wait();
  });
  started.get_future().wait();  // the one thread is busy: the next job waits in the queue

  bool ran = false;
  // As a responder that answers when it is dropped: its destructor submits again (which
  // is refused), then lets the busy job finish.
  auto owned = std::make_shared<OnDestroy>();
  owned->action = [raw, &ran, &release] {
    raw->submit([&ran] { ran = true; });
    release.set_value();
  };
  pool->submit([owned, &ran] { ran = true; });
  owned.reset();

  std::promise<void> destroyed;
  std::future<void> done = destroyed.get_future();
  std::thread([&] {
    pool.reset();
    destroyed.set_value();
  }).detach();
  if (done.wait_for(kHang) != std::future_status::ready) {
    ADD_FAILURE() << "destroying the pool deadlocked on a dropped job";
    std::abort();  // the destroying thread holds what this test owns
  }
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace tovela::threads
