// FrameTicker: calls back once per frame with the time since it started, for animations.
//
// It registers a frame callback with the binding of this thread for each frame while it is
// running, so an animation costs nothing once it stops. Stopping (or destroying) it drops the
// pending callback. UI thread only.
#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include "tovela/ui/view_binding.h"

namespace tovela::controls {

class FrameTicker {
 public:
  using Elapsed = std::chrono::steady_clock::duration;

  explicit FrameTicker(std::function<void(Elapsed)> onTick) : onTick_(std::move(onTick)) {}
  ~FrameTicker() { stop(); }
  FrameTicker(const FrameTicker&) = delete;
  FrameTicker& operator=(const FrameTicker&) = delete;

  void start() {
    stop();
    active_ = true;
    startTime_.reset();
    scheduleTick();
  }
  void stop() {
    active_ = false;
    if (callback_ && binding_) binding_->removeFrameCallback(*callback_);
    callback_.reset();
  }
  bool isActive() const { return active_; }

 private:
  void scheduleTick() {
    binding_ = ui::ViewBinding::instance();
    if (!binding_) return;
    callback_ = binding_->addFrameCallback([this](ui::FrameTime time) {
      callback_.reset();
      if (!startTime_) startTime_ = time;
      onTick_(time - *startTime_);
      // Only a ticker still running asks for another frame, so a finished animation leaves
      // no frame behind.
      if (active_ && !callback_) scheduleTick();
    });
  }

  std::function<void(Elapsed)> onTick_;
  ui::ViewBinding* binding_ = nullptr;
  std::optional<ui::FrameCallbackId> callback_;
  std::optional<ui::FrameTime> startTime_;
  bool active_ = false;
};

// Progress from 0 to 1 of `elapsed` over `duration` (1 for a zero duration).
inline float progressOf(FrameTicker::Elapsed elapsed, FrameTicker::Elapsed duration) {
  if (duration <= FrameTicker::Elapsed::zero()) return 1;
  const float t = std::chrono::duration<float>(elapsed) / std::chrono::duration<float>(duration);
  return t < 0 ? 0 : (t > 1 ? 1 : t);
}

// Slow at both ends.
inline float easeInOut(float t) {
  return t < 0.5f ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
}

}  // namespace tovela::controls
