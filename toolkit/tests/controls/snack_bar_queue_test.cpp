/*
 * Drives SnackBarQueue on an event loop with a virtual clock, so the tests move time by hand
 * instead of waiting. They check that messages wait their turn, that each shown message stays for
 * a full 4 s counted from when it appeared, and that the change callback fires once per
 * transition. The members are declared so that the loop and its Scope exist before the queue is
 * built and are destroyed after it. The lifetime test checks that a destroyed queue leaves no
 * timer on the loop.
 */
#include "tovela/controls/snack_bar_queue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace tovela::controls {
namespace {

using namespace std::chrono_literals;

class SnackBarQueueTest : public ::testing::Test {
 protected:
  // "-" stands for no message on screen, so the recorded changes read as a plain sequence.
  std::string shown() const { return queue.current() ? queue.current()->message : "-"; }

  async::EventLoop loop{async::ClockKind::Virtual};
  async::EventLoop::Scope scope{loop};
  std::vector<std::string> changes;
  // Each change records what is shown at that moment, so the vector traces the whole show, switch
  // and close sequence.
  SnackBarQueue queue{[this] { changes.push_back(shown()); }};
};

TEST_F(SnackBarQueueTest, MessagesAskedInQuickSuccessionShowOneAfterTheOtherForTheFullTime) {
  queue.enqueue({"first", 16});
  loop.advance(100ms);
  queue.enqueue({"second", 16});
  EXPECT_EQ(shown(), "first");
  EXPECT_EQ(queue.waiting(), 1u);

  // 100 ms have already passed, so this brings the first message to 3999 ms. Its time is counted
  // from when it appeared, not from when the second was queued.
  loop.advance(4000ms - 100ms - 1ms);
  EXPECT_EQ(shown(), "first") << "the first message must not be cut short";
  loop.advance(1ms);
  EXPECT_EQ(shown(), "second");

  loop.advance(4000ms - 1ms);
  EXPECT_EQ(shown(), "second");
  loop.advance(1ms);
  EXPECT_EQ(shown(), "-") << "the last message closes by itself";
  EXPECT_EQ(changes, (std::vector<std::string>{"first", "second", "-"}));
}

TEST_F(SnackBarQueueTest, AMessageAskedForWhileIdleAppearsAtOnceAndKeepsItsLook) {
  queue.enqueue({"hello", 16});
  ASSERT_NE(queue.current(), nullptr);
  EXPECT_EQ(queue.current()->cornerRadius, 16);
  // The serial tells messages apart even when their text and radius are equal.
  const auto serial = queue.currentSerial();
  loop.advance(4s);
  // After 4 s the first "hello" has closed, so this one goes through the idle path again and must
  // get a new serial.
  queue.enqueue({"hello", 16});
  EXPECT_NE(queue.currentSerial(), serial) << "an equal text is still a new message";
}

TEST(SnackBarQueueLifetime, DestroyingTheQueueCancelsItsTimer) {
  async::EventLoop loop{async::ClockKind::Virtual};
  async::EventLoop::Scope scope{loop};
  {
    SnackBarQueue queue{[] {}};
    queue.enqueue({"bye", 4});
  }
  loop.advance(5s);  // would touch the destroyed queue if its timer were still armed
  // The queue was destroyed before its 4 s ran out, and after advancing 5 s no timer of any kind
  // is left due.
  EXPECT_FALSE(loop.nextTimerDue());
}

}  // namespace
}  // namespace tovela::controls
