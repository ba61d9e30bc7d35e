/*
 * Drives StreamSnapshotTracker directly on a virtual-clock loop. Each delivered stream event
 * replaces the tracked snapshot and calls the change callback, which the fixture counts. The tests
 * follow the state from waiting to data, error and done, and what resubscribing or unsubscribing
 * does to queued events.
 */
#include "tovela/controls/async_snapshot.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace tovela::controls {
namespace {

class StreamSnapshotTrackerTest : public ::testing::Test {
 protected:
  async::EventLoop loop{async::ClockKind::Virtual};
  async::EventLoop::Scope scope{loop};
  int changes = 0;
  // Declared after loop and scope, so it is built after them and destroyed before them.
  StreamSnapshotTracker<std::string> tracker{[this] { ++changes; }};
  const AsyncSnapshot<std::string>& snap() const { return tracker.snapshot(); }
};

TEST_F(StreamSnapshotTrackerTest, WaitsThenShowsDataThenErrorWithoutDataThenDoneKeepsLast) {
  async::StreamController<std::string> source;
  tracker.subscribe(source.stream());
  EXPECT_EQ(snap().connectionState(), ConnectionState::Waiting);
  EXPECT_FALSE(snap().hasData());
  // Subscribing sets Waiting without calling the change callback.
  EXPECT_EQ(changes, 0);

  source.add("alice");
  loop.runReady();
  EXPECT_EQ(snap().connectionState(), ConnectionState::Active);
  EXPECT_EQ(snap().data(), "alice");

  source.addError(std::make_exception_ptr(std::runtime_error("[auth/broken] gone")));
  loop.runReady();
  EXPECT_TRUE(snap().hasError());
  EXPECT_FALSE(snap().hasData()) << "an error leaves no data";
  EXPECT_EQ(snap().errorText(), "[auth/broken] gone");

  source.add("bob");
  source.close();
  loop.runReady();
  EXPECT_EQ(snap().connectionState(), ConnectionState::Done);
  EXPECT_EQ(snap().data(), "bob") << "a done stream keeps its last event";
  EXPECT_FALSE(snap().hasError());
  // One change for each delivered event: alice, the error, bob and done.
  EXPECT_EQ(changes, 4);
}

TEST_F(StreamSnapshotTrackerTest, ANewStreamCancelsTheOldSubscriptionAndWaitsAgain) {
  async::StreamController<std::string> first(async::StreamKind::Broadcast);
  async::StreamController<std::string> second(async::StreamKind::Broadcast);
  tracker.subscribe(first.stream());
  first.add("old");
  loop.runReady();
  ASSERT_EQ(snap().data(), "old");

  // Queued for the first subscription, which the next subscribe cancels before the loop runs.
  first.add("queued for the old subscription");
  tracker.subscribe(second.stream());
  EXPECT_TRUE(snap().isWaiting());
  EXPECT_FALSE(snap().hasData());
  EXPECT_FALSE(first.hasListener());
  loop.runReady();
  EXPECT_TRUE(snap().isWaiting()) << "the old stream's queued event must not arrive";

  second.add("new");
  loop.runReady();
  EXPECT_EQ(snap().data(), "new");
}

TEST_F(StreamSnapshotTrackerTest, NoStreamIsNoneAndUnsubscribeStopsDelivery) {
  // An empty stream gives the None state instead of Waiting.
  tracker.subscribe({});
  EXPECT_EQ(snap().connectionState(), ConnectionState::None);

  async::StreamController<std::string> source;
  tracker.subscribe(source.stream());
  source.add("late");
  // Unsubscribing before the loop runs drops the queued "late", so nothing changes.
  tracker.unsubscribe();
  loop.runReady();
  EXPECT_TRUE(snap().isWaiting());
  EXPECT_EQ(changes, 0);
}

}  // namespace
}  // namespace tovela::controls
