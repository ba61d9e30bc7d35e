/*
 * Drives a view binding in tests, using a headless platform, a binding built on it, and a loop
 * whose clock is advanced by hand. pump advances the clock, runs the ready tasks, and draws a
 * frame if one is pending. Finders search the binding's element tree. The input helpers send
 * pointer, key and text events straight into the binding, and each tap or drag uses a fresh
 * pointer id. Input helpers do not pump, so a test pumps afterwards to see the effects.
 */
#include "tovela/testing/view_tester.h"

#include <algorithm>

#include "tovela/ui/input_views.h"
#include "tovela/ui/render_box.h"

namespace tovela::testing {

using ui::PointerEventKind;

ViewTester::ViewTester(ui::Size windowSize) : binding_(platform_) {
  binding_.setWindowMetrics(windowSize, 1);
}

ViewTester::ViewTester(ui::Size windowSize, ui::TextMeasurer& measurer)
    : platform_(&measurer), binding_(platform_) {
  binding_.setWindowMetrics(windowSize, 1);
}

ViewTester::~ViewTester() = default;

void ViewTester::pumpView(ui::AnyView view, Duration duration) {
  binding_.setRootView(std::move(view));
  pump(duration);
}

void ViewTester::pump(Duration duration) {
  // A zero duration skips advancing the clock and only runs the tasks already due.
  if (duration > Duration::zero()) loop_.advance(duration);
  loop_.runReady();
  // At most one frame is drawn per pump.
  if (binding_.framePending()) binding_.drawFrame(loop_.now());
}

// This always pumps at least once. With maxPumps 3 and a frame always pending, pumps 1 to 3 run
// and the fourth attempt throws. Otherwise it returns the number of pumps.
int ViewTester::pumpAndSettle(Duration step, int maxPumps) {
  int pumps = 0;
  do {
    if (++pumps > maxPumps) {
      throw std::runtime_error("pumpAndSettle: frames were still pending after " +
                               std::to_string(maxPumps) + " pumps");
    }
    pump(step);
  } while (binding_.framePending());
  return pumps;
}

void ViewTester::setWindowSize(ui::Size size) {
  binding_.setWindowMetrics(size, 1);
}

std::vector<ui::Element*> ViewTester::findAll(const Finder& finder) const {
  return finder.evaluate(binding_.rootElement());
}

ui::Element& ViewTester::findOne(const Finder& finder) const {
  std::vector<ui::Element*> found = findAll(finder);
  // Both zero matches and several matches throw, and the message gives the count.
  if (found.size() != 1) {
    throw std::runtime_error("expected exactly one view for " + finder.description() + ", found " +
                             std::to_string(found.size()));
  }
  return *found.front();
}

ui::Rect ViewTester::rectOf(const Finder& finder) const {
  ui::RenderBox* box = findOne(finder).renderBox();
  if (!box) throw std::runtime_error(finder.description() + " has no box");
  return box->globalRect();
}

// The result reports whether the hit test at the centre reaches this box, for example false when
// another box covers it. The tap is sent either way.
bool ViewTester::tap(const Finder& finder) {
  ui::Element& element = findOne(finder);
  ui::RenderBox* box = element.renderBox();
  if (!box) throw std::runtime_error(finder.description() + " has no box to tap");
  ui::Offset centre = box->globalRect().center();
  std::vector<ui::RenderBox*> path = binding_.hitTest(centre);
  bool reached = std::find(path.begin(), path.end(), box) != path.end();
  tapAt(centre);
  return reached;
}

void ViewTester::tapAt(ui::Offset position) {
  // Each tap takes a new pointer id, so consecutive gestures never share one.
  int pointer = nextPointer_++;
  binding_.handlePointer(
      {.kind = PointerEventKind::Down, .pointerId = pointer, .position = position});
  binding_.handlePointer(
      {.kind = PointerEventKind::Up, .pointerId = pointer, .position = position});
}

void ViewTester::enterText(const Finder& finder, std::string_view text) {
  ui::FocusNode* node = nullptr;
  // The search is depth first through the matched element and its descendants, and stops at the
  // first Focus view whose node is set.
  std::function<void(ui::Element&)> search = [&](ui::Element& e) {
    if (node) return;
    if (auto* focus = dynamic_cast<const ui::Focus*>(&e.view())) {
      if (focus->props().node) {
        node = focus->props().node;
        return;
      }
    }
    e.visitChildren(search);
  };
  search(findOne(finder));
  if (!node) throw std::runtime_error("nothing focusable inside " + finder.description());
  node->requestFocus();
  // Ctrl+A selects all the existing text. Then either Backspace clears it or the typed text
  // replaces the selection.
  sendKey(ui::LogicalKey::A, ui::KeyModifiers::Control);
  if (text.empty()) {
    sendKey(ui::LogicalKey::Backspace);
  } else {
    typeText(text);
  }
}

void ViewTester::sendKey(ui::LogicalKey key, ui::KeyModifiers modifiers) {
  binding_.handleKey({.action = ui::KeyAction::Down, .key = key, .modifiers = modifiers});
  binding_.handleKey({.action = ui::KeyAction::Up, .key = key, .modifiers = modifiers});
}

void ViewTester::typeText(std::string_view text) {
  binding_.handleText(text);
}

void ViewTester::drag(const Finder& finder, ui::Offset delta) {
  ui::Offset start = rectOf(finder).center();
  int pointer = nextPointer_++;
  binding_.handlePointer({.kind = PointerEventKind::Down, .pointerId = pointer, .position = start});
  constexpr int kSteps = 10;
  // Ten moves in 10% steps: a delta of (100,0) moves to x+10, x+20, up to x+100, and the Up lands
  // at start+delta.
  for (int i = 1; i <= kSteps; ++i) {
    float f = static_cast<float>(i) / kSteps;
    binding_.handlePointer({.kind = PointerEventKind::Move,
                            .pointerId = pointer,
                            .position = {start.x + delta.x * f, start.y + delta.y * f}});
  }
  binding_.handlePointer(
      {.kind = PointerEventKind::Up, .pointerId = pointer, .position = start + delta});
}

void ViewTester::scroll(const Finder& finder, float dy) {
  binding_.handlePointer({.kind = PointerEventKind::Wheel,
                          .position = rectOf(finder).center(),
                          .button = ui::PointerButton::None,
                          .scrollDelta = {0, dy}});
}

void ViewTester::hoverAt(ui::Offset position) {
  // A hover is a Move on pointer 0 with no button pressed and no Down before it.
  binding_.handlePointer({.kind = PointerEventKind::Move,
                          .pointerId = 0,
                          .position = position,
                          .button = ui::PointerButton::None});
}

std::vector<ui::Element*> ViewTester::viewsAt(ui::Offset position) {
  std::vector<ui::Element*> views;
  for (ui::RenderBox* box : binding_.hitTest(position)) {
    // Boxes hit without an element are skipped, so the result can be shorter than the hit path.
    if (box->element()) views.push_back(box->element());
  }
  return views;
}

std::vector<std::string> ViewTester::visibleTexts() const {
  std::vector<std::string> texts;
  for (const ui::SemanticEntry& entry : displayList().semantics) {
    // Only Text-role entries are kept, in paint order, one per whole RawText label rather than one
    // per line.
    if (entry.role == ui::SemanticRole::Text) texts.push_back(entry.label);
  }
  return texts;
}

}  // namespace tovela::testing
