/*
 * Shows snack bars one at a time. enqueue appends to a FIFO and starts showing a bar if none is
 * current. Each shown bar gets a display timer on the event loop captured at construction, and
 * when the timer expires it closes the bar and shows the next one. onChange_ runs after every
 * change of the current bar.
 */
#include "tovela/controls/snack_bar_queue.h"

namespace tovela::controls {

SnackBarQueue::SnackBarQueue(std::function<void()> onChange, async::EventLoop::Duration displayTime)
    : onChange_(std::move(onChange)),
      displayTime_(displayTime),
      loop_(async::EventLoop::requireCurrent()) {}

SnackBarQueue::~SnackBarQueue() {
  if (timer_) loop_.cancelTimer(*timer_);
}

void SnackBarQueue::enqueue(SnackBar bar) {
  waiting_.push_back(std::move(bar));
  if (!current_) showNext();
}

void SnackBarQueue::showNext() {
  if (waiting_.empty()) return;
  current_ = std::move(waiting_.front());
  waiting_.pop_front();
  ++serial_;
  timer_ = loop_.startTimer(displayTime_, [this] {
    // Cleared before closeCurrent because showNext may store the next bar's timer here.
    timer_.reset();
    closeCurrent();
  });
  if (onChange_) onChange_();
}

void SnackBarQueue::closeCurrent() {
  current_.reset();
  if (waiting_.empty()) {
    if (onChange_) onChange_();
    return;
  }
  showNext();
}

}  // namespace tovela::controls
