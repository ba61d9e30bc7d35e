/*
 * Checks how a stream controller delivers data, errors and completion to subscriptions, both
 * single-subscriber and broadcast. The fixture records each callback as a string in events_.
 * Delivery goes through a virtual-clock loop, so nothing arrives until runReady runs it. The
 * listen and cancel callbacks given to the controller are counted to show when they fire.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "tovela/async/errors.h"
#include "tovela/async/stream.h"

using tovela::async::ClockKind;
using tovela::async::EventLoop;
using tovela::async::StreamController;
using tovela::async::StreamKind;
using tovela::async::Subscription;

namespace {

class StreamTest : public ::testing::Test {
 protected:
  // Data becomes its decimal text, an error becomes "error:" plus describeError, and completion
  // becomes "done". The Subscription must be kept, since destroying it cancels.
  Subscription record(const tovela::async::Stream<int>& stream) {
    return stream.listen([this](const int& v) { events_.push_back(std::to_string(v)); },
                         [this](std::exception_ptr e) {
                           events_.push_back("error:" + tovela::async::describeError(e));
                         },
                         [this] { events_.push_back("done"); });
  }

  // Declared before scope_, so the scope is built after the loop and torn down before it.
  EventLoop loop_{ClockKind::Virtual};
  EventLoop::Scope scope_{loop_};
  std::vector<std::string> events_;
};

// An error does not end the stream: 2 still arrives after it, and "done" comes last.
TEST_F(StreamTest, DeliversDataErrorsAndDoneInOrderButNeverInsideAdd) {
  StreamController<int> controller;
  auto subscription = record(controller.stream());
  controller.add(1);
  controller.addError(std::make_exception_ptr(std::runtime_error("refused")));
  controller.add(2);
  controller.close();
  EXPECT_TRUE(events_.empty());
  loop_.runReady();
  EXPECT_EQ(events_, (std::vector<std::string>{"1", "error:refused", "2", "done"}));
}

TEST_F(StreamTest, ACancelledSubscriptionGetsNothingMoreNotEvenQueuedEvents) {
  StreamController<int> controller(StreamKind::Broadcast);
  auto subscription = record(controller.stream());
  controller.add(1);
  // Cancelling also drops the 1 that add had already queued, not just later events.
  subscription.cancel();
  controller.add(2);
  loop_.runReady();
  EXPECT_TRUE(events_.empty());
}

TEST_F(StreamTest, DestroyingASubscriptionCancelsIt) {
  bool cancelled = false;
  // Arguments are the kind, an empty listen callback and a cancel callback; the subscription dies
  // at the end of the block and fires that cancel.
  StreamController<int> controller(StreamKind::SingleSubscriber, {}, [&] { cancelled = true; });
  { auto subscription = record(controller.stream()); }
  controller.add(1);
  loop_.runReady();
  EXPECT_TRUE(events_.empty());
  EXPECT_TRUE(cancelled);
}

TEST_F(StreamTest, ASingleSubscriberStreamBuffersUntilListenedAndRefusesASecondListener) {
  int listens = 0;
  StreamController<int> controller(StreamKind::SingleSubscriber, [&] { ++listens; });
  // With no listener yet, a single-subscriber stream keeps these events until one listens.
  controller.add(7);
  controller.close();
  auto subscription = record(controller.stream());
  EXPECT_EQ(listens, 0) << "a closed stream has no one to start work for";
  loop_.runReady();
  EXPECT_EQ(events_, (std::vector<std::string>{"7", "done"}));
  // A single-subscriber stream takes one listener only; a second listen throws.
  EXPECT_THROW(record(controller.stream()), std::logic_error);
}

TEST_F(StreamTest, ABroadcastStreamDeliversToCurrentListenersOnly) {
  int listens = 0, cancels = 0;
  StreamController<int> controller(
      StreamKind::Broadcast, [&] { ++listens; }, [&] { ++cancels; });
  // Broadcast events are not buffered, so this 0 reaches no one.
  controller.add(0);  // nobody listens: dropped
  auto first = record(controller.stream());
  auto second = record(controller.stream());
  controller.add(1);
  loop_.runReady();
  EXPECT_EQ(events_, (std::vector<std::string>{"1", "1"}));
  // The listen callback runs for the first listener only, and the cancel callback only when the
  // last one leaves.
  EXPECT_EQ(listens, 1);
  first.cancel();
  EXPECT_EQ(cancels, 0);
  second.cancel();
  EXPECT_EQ(cancels, 1);

  controller.close();
  events_.clear();
  // A listener that arrives after close still gets "done".
  auto late = record(controller.stream());
  loop_.runReady();
  EXPECT_EQ(events_, std::vector<std::string>{"done"});
}

TEST_F(StreamTest, StreamsCompareByIdentity) {
  StreamController<int> a, b;
  // Streams from the same controller compare equal; streams from different controllers do not.
  EXPECT_EQ(a.stream(), a.stream());
  EXPECT_FALSE(a.stream() == b.stream());
}

}  // namespace
