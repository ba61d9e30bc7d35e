// The view binding: the one object that ties the view tree to its embedder.
//
// It owns the root of the element tree, the render tree's root, the focus manager and the
// text-measurement cache, and draws frames:
//   1. frame callbacks (animations) run with the frame's time;
//   2. build: dirty elements rebuild once each, parents before children (by depth);
//   3. layout of the render tree within the window's size;
//   4. paint into a new display list, which goes to Platform::present with the frame's
//      damage: the old and new areas of the boxes whose painting changed (render_box.h),
//      or the whole window after a new size, pixel ratio, root or theme (repaintAll);
//   5. post-frame callbacks, once each.
// A rebuild is never run inside setState, an input handler or a timer: those only mark
// elements dirty and ask the platform for a frame, at most one request per pending frame.
//
// Input: the embedder forwards pointer, key and text events; the binding hit-tests and routes
// pointer events (a pointer that went down keeps its boxes until it goes up), tracks hover and
// the cursor, and hands keys and text to the focus manager.
//
// Lifetime: one binding per UI thread, made by the embedder (or by the headless tester) before
// any view is mounted and destroyed after; `instance()` is the binding of the current thread.
// Destroying it unmounts the whole tree, disposing every state. Thread: UI thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tovela/ui/display_list.h"
#include "tovela/ui/focus.h"
#include "tovela/ui/input_events.h"
#include "tovela/ui/platform.h"
#include "tovela/ui/render_box.h"
#include "tovela/ui/text_measurer.h"
#include "tovela/ui/view.h"

namespace tovela::ui {

using FrameTime = std::chrono::steady_clock::time_point;
using FrameCallbackId = uint64_t;

class ViewBinding {
 public:
  explicit ViewBinding(Platform& platform);
  ~ViewBinding();
  ViewBinding(const ViewBinding&) = delete;
  ViewBinding& operator=(const ViewBinding&) = delete;

  static ViewBinding* instance();

  // The view at the root of the tree; mounted (or reconciled with the current root) in the
  // next frame, which this requests.
  void setRootView(AnyView root);
  void setWindowMetrics(Size logicalSize, float devicePixelRatio);
  Size windowSize() const { return windowSize_; }

  void drawFrame(FrameTime frameTime);
  bool framePending() const { return framePending_; }
  void scheduleFrame();
  // The next frame damages the whole window (what a new theme or new fonts call for).
  void repaintAll();
  FrameTime lastFrameTime() const { return lastFrameTime_; }
  uint64_t frameCount() const { return frameCount_; }

  // Runs at the start of the next frame only; register again for each frame of an animation.
  FrameCallbackId addFrameCallback(std::function<void(FrameTime)> callback);
  void removeFrameCallback(FrameCallbackId id);
  void addPostFrameCallback(std::function<void()> callback);

  void handlePointer(const PointerEvent& event);
  void handleKey(const KeyEvent& event);
  void handleText(std::string_view utf8);
  // Sends Cancel to every box on the pointer's route except `keep` and drops them from it:
  // a scroll area that starts a drag takes the pointer from the taps beneath it.
  void claimPointer(int pointerId, RenderBox* keep);

  // The boxes under a window position, deepest first.
  std::vector<RenderBox*> hitTest(Offset position);

  FocusManager& focusManager() { return focus_; }
  TextMeasureCache& textMeasurer() { return measureCache_; }
  Platform& platform() { return platform_; }
  const DisplayList& lastFrame() const { return lastFrame_; }
  Element* rootElement() const;

  // ---- Machinery for elements and render boxes.
  void scheduleBuild(Element& element);
  void forgetDirty(Element& element);
  void retire(std::unique_ptr<Element> element);
  void rootRenderBoxChanged(RenderBox* box);
  void forgetRenderBox(RenderBox* box);
  // The paint pass under way, or the last one: passes are counted from 1.
  uint64_t paintPass() const { return paintPass_; }
  // `box` paints otherwise from now on (it marked itself, see RenderBox::markDamaged).
  void queueDamage(RenderBox& box);

 private:
  void runBuildPhase();
  void runLayoutPhase();
  void paintFrame();
  void takeDamage();
  void updateHover(Offset position, bool inWindow);

  Platform& platform_;
  TextMeasureCache measureCache_;
  FocusManager focus_;
  std::unique_ptr<Element> root_{};
  AnyView pendingRoot_{};
  RenderBox* rootBox_ = nullptr;
  Size windowSize_{800, 600};
  float devicePixelRatio_ = 1;
  enum class FramePhase { Idle, Animate, Build, Layout, Paint, PostFrame };
  FramePhase phase_ = FramePhase::Idle;
  bool framePending_ = false;
  FrameTime lastFrameTime_{};
  uint64_t frameCount_ = 0;

  std::vector<Element*> dirty_{};
  bool dirtyNeedsSort_ = false;
  std::vector<std::unique_ptr<Element>> retired_{};

  FrameCallbackId nextCallbackId_ = 1;
  std::vector<std::pair<FrameCallbackId, std::function<void(FrameTime)>>> frameCallbacks_{};
  std::vector<std::function<void()>> postFrameCallbacks_{};

  std::unordered_map<int, std::vector<RenderBox*>> pointerRoutes_{};
  std::vector<RenderBox*> hovered_{};
  std::optional<Offset> lastPointerPosition_{};
  MouseCursor cursor_ = MouseCursor::Basic;

  DisplayList lastFrame_{};

  // Damage since the last presented frame; the boxes whose new area it still needs.
  Damage damage_{};
  std::vector<RenderBox*> damagedBoxes_{};
  uint64_t paintPass_ = 0;
  uint64_t presentedPass_ = 0;  // the pass of the list the platform shows
};

// Hands the root view to the binding of this thread (which must exist).
void runApp(AnyView root);

}  // namespace tovela::ui
