// ViewTester: drives the view toolkit without a window, for tests of views and screens.
//
// It owns a virtual-clock event loop (made current on this thread), a headless platform
// (headless_platform.h) and the view binding. Nothing happens by itself: time moves and frames
// are drawn only in pump(), pumpAndSettle() and pumpView(). A screen test reads like the
// behaviour it checks:
//
//   ViewTester tester;
//   tester.pumpView(CounterPage());
//   tester.tap(find::text("Add"));
//   tester.pump();
//   EXPECT_TRUE(tester.exists(find::text("Count: 1")));
//
// Acting (tap, enterText, sendKey, drag, scroll) only delivers input events; their effects
// show after the next pump. Looking up a finder that must match once (findOne, rectOf, tap,
// enterText, state) throws std::runtime_error naming the finder when it matches no view or
// several. One tester per thread at a time.
#pragma once

#include <chrono>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tovela/async/event_loop.h"
#include "tovela/testing/finder.h"
#include "tovela/testing/headless_platform.h"
#include "tovela/ui/view_binding.h"

namespace tovela::testing {

using Duration = async::EventLoop::Duration;

class ViewTester {
 public:
  explicit ViewTester(ui::Size windowSize = {800, 600});
  // Measures text with `measurer` (the engine's, say, for a test that paints with real fonts)
  // instead of fixed metrics; it must outlive the tester.
  ViewTester(ui::Size windowSize, ui::TextMeasurer& measurer);
  ~ViewTester();
  ViewTester(const ViewTester&) = delete;
  ViewTester& operator=(const ViewTester&) = delete;

  async::EventLoop& loop() { return loop_; }
  ui::ViewBinding& binding() { return binding_; }
  HeadlessPlatform& platform() { return platform_; }

  // Makes `view` the root (reconciled with the current root, like any rebuild), then pumps.
  void pumpView(ui::AnyView view, Duration duration = Duration::zero());
  // Moves the clock by `duration` (firing the timers that fall due, with the tasks they
  // post), runs what is ready, and draws a frame if one was asked for.
  void pump(Duration duration = Duration::zero());
  // Pumps by `step` until no frame is pending; throws std::runtime_error after `maxPumps`
  // (an animation that never ends, such as a spinner on screen). Returns the pumps made.
  int pumpAndSettle(Duration step = std::chrono::milliseconds(100), int maxPumps = 100);
  void setWindowSize(ui::Size size);

  std::vector<ui::Element*> findAll(const Finder& finder) const;
  ui::Element& findOne(const Finder& finder) const;
  std::size_t count(const Finder& finder) const { return findAll(finder).size(); }
  bool exists(const Finder& finder) const { return !findAll(finder).empty(); }
  // The window-space rectangle of the view's box after the last layout.
  ui::Rect rectOf(const Finder& finder) const;
  template <class S>
  S& state(const Finder& finder) const {
    auto* s = dynamic_cast<S*>(findOne(finder).state());
    if (!s) throw std::runtime_error("no state of the asked type at " + finder.description());
    return *s;
  }

  // Presses and releases the primary button at the centre of the view. Returns whether the
  // press reached that view (false when something above it, e.g. a barrier, took it).
  bool tap(const Finder& finder);
  void tapAt(ui::Offset position);
  // Focuses the first focusable view inside the found one, selects all its text (Control+A)
  // and types `text` over it (an empty text deletes the selection).
  void enterText(const Finder& finder, std::string_view text);
  void sendKey(ui::LogicalKey key, ui::KeyModifiers modifiers = ui::KeyModifiers::None);
  void typeText(std::string_view text);
  // Presses at the view's centre, moves by `delta` in steps, releases.
  void drag(const Finder& finder, ui::Offset delta);
  // A mouse-wheel turn over the view; positive `dy` shows content further down.
  void scroll(const Finder& finder, float dy);
  void hoverAt(ui::Offset position);

  // The views whose boxes lie under a window position, deepest first (one per box).
  std::vector<ui::Element*> viewsAt(ui::Offset position);

  const ui::DisplayList& displayList() const { return binding_.lastFrame(); }
  // The texts of the last frame (semantic Text entries), in paint order.
  std::vector<std::string> visibleTexts() const;

 private:
  void sendPointer(ui::PointerEventKind kind, ui::Offset position);

  async::EventLoop loop_{async::ClockKind::Virtual};
  async::EventLoop::Scope scope_{loop_};
  HeadlessPlatform platform_;
  ui::ViewBinding binding_;
  int nextPointer_ = 1;
};

}  // namespace tovela::testing
