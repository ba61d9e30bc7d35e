// Hit testing and the routing of pointer events.
#include <gtest/gtest.h>

#include "probe_views.h"
#include "tovela/testing/view_tester.h"

namespace {

using namespace probe;
using tovela::testing::ViewTester;
namespace find = tovela::testing::find;
using Strings = std::vector<std::string>;

// Wraps child in a GestureDetector that logs "tap <name>" and uses the given hit-test behavior.
AnyView tapTarget(Log& log, const char* name, HitTestBehavior behavior, AnyView child) {
  return GestureDetector({.onTap = [&log, name] { log.add(std::string("tap ") + name); },
                          .behavior = behavior,
                          .child = std::move(child)});
}

struct StackCase {
  const char* name;
  HitTestBehavior topBehavior;
  bool topHasContent;  // whether something inside the top layer is hit itself
  Strings taps;
};

class StackHits : public ::testing::TestWithParam<StackCase> {};

// The bottom layer is opaque and fills the stack. The top layer's behavior decides whether a tap
// at (2, 2) stops there, passes through as well, or skips the top.
TEST_P(StackHits, ATapReachesTheLayersThatTheBehaviourLetsThrough) {
  const StackCase& c = GetParam();
  Log log;
  ViewTester tester;
  // The text is hit by itself, while an empty SizedBox is not; this is what DeferToChild decides
  // on.
  AnyView topContent = c.topHasContent ? AnyView(RawText({.text = "top"})) : AnyView(SizedBox({}));
  tester.pumpView(
      Stack({.fit = StackFit::Expand,
             .children = {tapTarget(log, "bottom", HitTestBehavior::Opaque, SizedBox::expand()),
                          tapTarget(log, "top", c.topBehavior, topContent)}}));
  tester.tapAt({2, 2});
  EXPECT_EQ(log.take(), c.taps);
}

// Opaque stops at the top, Translucent reaches both top first, and DeferToChild depends on the
// content. Each case is named by its name field.
INSTANTIATE_TEST_SUITE_P(
    Table, StackHits,
    ::testing::Values(
        StackCase{"Opaque", HitTestBehavior::Opaque, false, {"tap top"}},
        StackCase{"Translucent", HitTestBehavior::Translucent, false, {"tap top", "tap bottom"}},
        StackCase{"DeferToEmptyChild", HitTestBehavior::DeferToChild, false, {"tap bottom"}},
        StackCase{"DeferToHitChild", HitTestBehavior::DeferToChild, true, {"tap top"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HitTest, MapsAPositionToTheViewsUnderItDeepestFirst) {
  ViewTester tester;
  tester.pumpView(
      Padding({.padding = EdgeInsets::all(10),
               .child = Row({.crossAxisAlignment = CrossAxisAlignment::Start,
                             .children = {RawText({.text = "left", .key = Key("l")}),
                                          RawText({.text = "right", .key = Key("r")})}}),
               .key = Key("pad")}));
  // The path runs deepest first. x 45 lies past the left text, so the right text is first and the
  // padding last.
  std::vector<RenderBox*> path = tester.binding().hitTest({45, 12});
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.front()->element()->view().key(), Key("r")) << "left is 28 wide, from x=10 to 38";
  EXPECT_EQ(path.back()->element()->view().key(), Key("pad"));
  // (5, 5) lies in the padding only, and the padding is not a hit target.
  EXPECT_TRUE(tester.binding().hitTest({5, 5}).empty()) << "padding alone is not hit";
}

TEST(PointerRouting, APressedPointerStaysWithItsBoxesAndATapNeedsTheUpInside) {
  Log log;
  ViewTester tester;
  tester.pumpView(
      Align({.alignment = Alignment::topStart(),
             .child = GestureDetector(
                 {.onTap = [&] { log.add("tap"); },
                  .onTapDown = [&](Offset p) { log.add("down " + std::to_string(int(p.x))); },
                  .onTapCancel = [&] { log.add("cancel"); },
                  .child = SizedBox({.width = 50, .height = 50})})}));
  auto& b = tester.binding();
  // Pointer 1 is released outside, so the tap is cancelled. Pointer 2 moves out but is released
  // inside at (40, 40), so it taps. Pointer 3 uses the secondary button and logs nothing, not even
  // a down.
  b.handlePointer({.kind = PointerEventKind::Down, .pointerId = 1, .position = {20, 20}});
  b.handlePointer({.kind = PointerEventKind::Move, .pointerId = 1, .position = {300, 20}});
  b.handlePointer({.kind = PointerEventKind::Up, .pointerId = 1, .position = {300, 20}});
  EXPECT_EQ(log.take(), (Strings{"down 20", "cancel"}));

  b.handlePointer({.kind = PointerEventKind::Down, .pointerId = 2, .position = {20, 20}});
  b.handlePointer({.kind = PointerEventKind::Move, .pointerId = 2, .position = {300, 20}});
  b.handlePointer({.kind = PointerEventKind::Up, .pointerId = 2, .position = {40, 40}});
  EXPECT_EQ(log.take(), (Strings{"down 20", "tap"}));

  b.handlePointer({.kind = PointerEventKind::Down,
                   .pointerId = 3,
                   .position = {20, 20},
                   .button = PointerButton::Secondary});
  b.handlePointer({.kind = PointerEventKind::Up, .pointerId = 3, .position = {20, 20}});
  EXPECT_TRUE(log.take().empty()) << "only the primary button taps";
}

TEST(PointerRouting, HoverEntersAndLeavesAndSetsTheCursor) {
  Log log;
  ViewTester tester;
  tester.pumpView(Align({.alignment = Alignment::topStart(),
                         .child = HoverRegion({.onEnter = [&] { log.add("enter"); },
                                               .onExit = [&] { log.add("exit"); },
                                               .cursor = MouseCursor::Click,
                                               .child = SizedBox({.width = 50, .height = 50})})}));
  // Two hovers inside give one enter. Leaving gives exit and resets the cursor to Basic.
  tester.hoverAt({10, 10});
  tester.hoverAt({20, 20});
  EXPECT_EQ(tester.platform().cursor(), MouseCursor::Click);
  tester.hoverAt({100, 100});
  EXPECT_EQ(tester.platform().cursor(), MouseCursor::Basic);
  EXPECT_EQ(log.take(), (Strings{"enter", "exit"}));
}

TEST(PointerRouting, TheWheelStopsAtTheFirstBoxThatTakesIt) {
  Log log;
  ViewTester tester;
  // Both listeners are opaque, so the wheel goes to the deepest one under the point and stops
  // there.
  auto listener = [&](const char* name, AnyView child) {
    return PointerListener({.onWheel = [&log, name](const PointerEvent&, Offset) { log.add(name); },
                            .behavior = HitTestBehavior::Opaque,
                            .child = std::move(child)});
  };
  tester.pumpView(listener("outer", Padding({.padding = EdgeInsets::all(20),
                                             .child = listener("inner", SizedBox::expand())})));
  tester.binding().handlePointer(
      {.kind = PointerEventKind::Wheel, .position = {50, 50}, .scrollDelta = {0, 10}});
  tester.binding().handlePointer(
      {.kind = PointerEventKind::Wheel, .position = {5, 5}, .scrollDelta = {0, 10}});
  // (50, 50) lies in inner; (5, 5) lies in the outer padding only.
  EXPECT_EQ(log.take(), (Strings{"inner", "outer"}));
}

TEST(PointerRouting, AViewThatLeavesWhilePressedGetsNothingMore) {
  Log log;
  ViewTester tester;
  // screen(false) removes the detector while pointer 1 is still down, so its up reaches nothing.
  auto screen = [&](bool withButton) -> AnyView {
    if (!withButton) return SizedBox({});
    return GestureDetector({.onTap = [&] { log.add("tap"); }, .child = SizedBox::expand()});
  };
  tester.pumpView(screen(true));
  tester.binding().handlePointer(
      {.kind = PointerEventKind::Down, .pointerId = 1, .position = {5, 5}});
  tester.pumpView(screen(false));
  tester.binding().handlePointer(
      {.kind = PointerEventKind::Up, .pointerId = 1, .position = {5, 5}});
  EXPECT_TRUE(log.take().empty());
}

}  // namespace
