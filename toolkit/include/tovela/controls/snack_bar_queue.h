// SnackBarQueue: the one queue of the app shell's snack-bar host.
//
// Rules:
// - enqueue() returns at once; a message never replaces or shortens the one on screen.
// - Messages are shown one at a time, in the order they were asked for.
// - Each one stays up for the display time from the moment it appears, then closes by
//   itself, and the next one (if any) appears at once.
// - The change callback runs whenever the message on screen changes: inside enqueue() when
//   the queue was idle (the message appears at once), otherwise from the loop's timer.
// Timers run on the event loop current when the queue is made. UI thread only. Destroying
// the queue cancels its timer.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "tovela/async/event_loop.h"

namespace tovela::controls {

inline constexpr std::chrono::milliseconds kSnackBarDisplayTime{4000};

// One message: plain text in a floating bar with rounded corners.
struct SnackBar {
  std::string message{};
  float cornerRadius = 4;
};

class SnackBarQueue {
 public:
  explicit SnackBarQueue(std::function<void()> onChange,
                         async::EventLoop::Duration displayTime = kSnackBarDisplayTime);
  ~SnackBarQueue();
  SnackBarQueue(const SnackBarQueue&) = delete;
  SnackBarQueue& operator=(const SnackBarQueue&) = delete;

  void enqueue(SnackBar bar);

  // The message on screen, or null.
  const SnackBar* current() const { return current_ ? &*current_ : nullptr; }
  // A number that changes with every message shown, so views can tell two equal texts apart.
  std::uint64_t currentSerial() const { return serial_; }
  std::size_t waiting() const { return waiting_.size(); }

 private:
  void showNext();
  void closeCurrent();

  std::function<void()> onChange_;
  async::EventLoop::Duration displayTime_;
  async::EventLoop& loop_;
  std::optional<SnackBar> current_;
  std::deque<SnackBar> waiting_;
  std::optional<async::EventLoop::TimerId> timer_;
  std::uint64_t serial_ = 0;
};

}  // namespace tovela::controls
