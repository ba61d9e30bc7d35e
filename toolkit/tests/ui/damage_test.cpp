// The damage a frame carries: which boxes' areas, and when the whole window.
#include <gtest/gtest.h>

#include "tovela/testing/view_tester.h"
#include "tovela/ui/ui.h"

namespace {

using namespace tovela::ui;
using tovela::testing::ViewTester;
namespace find = tovela::testing::find;

// Two distinct colours, so that changing only the color is a real repaint.
constexpr Color kRed = Color::fromRgb(0xC62828);
constexpr Color kBlue = Color::fromRgb(0x1565C0);

// True when every point of `rect` (sampled every half pixel) lies in one of the damage's
// rectangles.
bool covers(const Damage& damage, const Rect& rect) {
  // Damage to the whole window covers any rectangle.
  if (damage.all) return true;
  // Points are sampled from the top-left corner, stopping short of right() and bottom(). For {100,
  // 100, 20, 20}, x runs 100, 100.5 … 119.5.
  for (float y = rect.y; y < rect.bottom(); y += 0.5f) {
    for (float x = rect.x; x < rect.right(); x += 0.5f) {
      bool inside = false;
      for (const Rect& r : damage.rects) inside = inside || r.contains({x, y});
      if (!inside) return false;
    }
  }
  return true;
}

// The union of the damage's rectangles, for tests that expect one box's area exactly.
Rect bounds(const Damage& damage) {
  Rect all;
  for (const Rect& r : damage.rects) all = all.united(r);
  return all;
}

// The look a swatch is set to. Passing {} restores red, no inset, no shadow, visible, height 20.
struct SwatchLook {
  Color color = kRed;
  float inset = 0;  // from the swatch's start edge
  float shadowBlur = 0;
  bool visible = true;
  float height = 20;  // of the strip
};

// A 20x20 square at the top of a 60x20 strip; its state changes it without rebuilding
// anything else.
class Swatch : public StatefulView {
 public:
  // The key made from the name lets tests reach this swatch's state through find::byKey.
  explicit Swatch(std::string name) : StatefulView(Key(name)) {}
  std::shared_ptr<StateBase> createState() const override;
};

class SwatchState : public State<Swatch> {
 public:
  void change(const SwatchLook& look) {
    // The whole look is replaced, so any field not given goes back to its default. The rebuild
    // waits for the next pump.
    setState([&] { look_ = look; });
  }

  AnyView build(BuildContext&) override {
    // The look is copied so the painter lambda captures a value rather than the state's member.
    const SwatchLook look = look_;
    AnyView square =
        SizedBox({.width = 20,
                  .height = 20,
                  .child = CustomPaint({.painter = [look](Canvas& canvas, const Rect& rect) {
                    // The shadow is drawn before the fill, so the square paints over it.
                    if (look.shadowBlur > 0) {
                      canvas.drawShadow(rect, {}, Color::fromArgb(0x40000000), {}, look.shadowBlur);
                    }
                    canvas.fillRect(rect, look.color);
                  }})});
    // Align keeps the square at 20x20 in the strip's top-start corner, and the start inset shifts
    // it; inset 30 on swatch a moves it from x 100 to 130. When the swatch is hidden, an empty
    // AnyView leaves the strip with no child.
    return SizedBox(
        {.width = 60,
         .height = look.height,
         .child = Align({.alignment = Alignment::topStart(),
                         .child = look.visible ? Padding({.padding = {look.inset, 0, 0, 0},
                                                          .child = std::move(square)})
                                               : AnyView()})});
  }

 private:
  SwatchLook look_;
};

std::shared_ptr<StateBase> Swatch::createState() const {
  return std::make_shared<SwatchState>();
}

// Two swatches, one at (100, 100) and one at (300, 100), in a 400x300 window.
class DamageTest : public testing::Test {
 protected:
  // Square a occupies {100, 100, 20, 20} and square b occupies {300, 100, 20, 20}.
  void SetUp() override {
    tester.pumpView(
        Stack({.children = {Positioned({.start = 100, .top = 100, .child = Swatch("a")}),
                            Positioned({.start = 300, .top = 100, .child = Swatch("b")})}}));
  }
  SwatchState& swatch(const std::string& name) {
    return tester.state<SwatchState>(find::byKey(Key(name)));
  }
  const Damage& damage() const { return tester.displayList().damage; }

  ViewTester tester{{400, 300}};
};

TEST_F(DamageTest, TheFirstFrameAndANewWindowSizeDamageEverything) {
  // The first frame is the one pumped in SetUp. A scheduled frame with no change then damages
  // nothing, while a resize or repaintAll damages everything.
  EXPECT_TRUE(damage().all) << "the first frame";
  tester.binding().scheduleFrame();
  tester.pump();
  EXPECT_TRUE(damage().isEmpty()) << "a frame in which nothing changed";
  tester.setWindowSize({420, 300});
  tester.pump();
  EXPECT_TRUE(damage().all);
  tester.binding().repaintAll();
  tester.pump();
  EXPECT_TRUE(damage().all);
}

TEST_F(DamageTest, ABoxThatRepaintsDamagesItsAreaAndNothingElse) {
  swatch("a").change({.color = kBlue});
  tester.pump();
  ASSERT_FALSE(damage().all);
  // Only the color changed, so the damage is exactly square a.
  EXPECT_EQ(bounds(damage()), (Rect{100, 100, 20, 20}));
}

TEST_F(DamageTest, ABoxThatMovesDamagesItsOldAndItsNewPlace) {
  swatch("a").change({.inset = 30});
  tester.pump();
  EXPECT_TRUE(covers(damage(), {100, 100, 20, 20})) << "where it was";
  EXPECT_TRUE(covers(damage(), {130, 100, 20, 20})) << "where it is";
  EXPECT_FALSE(covers(damage(), {300, 100, 20, 20})) << "the other swatch";
}

TEST_F(DamageTest, AShadowIsDamagedAsFarAsItsBlurReaches) {
  swatch("a").change({.shadowBlur = 6});
  tester.pump();
  // A blur of 6 is expected to damage 12 pixels around the square. Clearing it with {} must damage
  // the same area again, where the old shadow was.
  EXPECT_TRUE(covers(damage(), Rect{100, 100, 20, 20}.inflated(12)));
  swatch("a").change({});
  tester.pump();
  EXPECT_TRUE(covers(damage(), Rect{100, 100, 20, 20}.inflated(12))) << "the shadow it had";
}

TEST_F(DamageTest, AChildThatComesOrGoesDamagesOnlyItsArea) {
  swatch("b").change({.visible = false});
  tester.pump();
  // Hiding b damages only where it was. Showing it again with inset 10 damages only its new place
  // at x 310.
  EXPECT_EQ(bounds(damage()), (Rect{300, 100, 20, 20}));
  swatch("b").change({.inset = 10});
  tester.pump();
  EXPECT_EQ(bounds(damage()), (Rect{310, 100, 20, 20}));
}

TEST(Damage, OverlappingChildrenInANewOrderDamageTheirParent) {
  ViewTester tester({400, 300});
  // The same two views each time: only their order changes.
  const AnyView a = Positioned({.start = 100, .top = 100, .child = Swatch("a"), .key = Key("pa")});
  const AnyView b = Positioned({.start = 110, .top = 100, .child = Swatch("b"), .key = Key("pb")});
  auto stack = [&](bool aOnTop) {
    // The later child paints on top. The squares overlap at x 110 to 120.
    return Stack({.children = aOnTop ? std::vector<AnyView>{b, a} : std::vector<AnyView>{a, b}});
  };
  tester.pumpView(stack(false));
  tester.pumpView(stack(true));
  EXPECT_TRUE(covers(tester.displayList().damage, {110, 100, 10, 20})) << "where they overlap";
}

TEST(Damage, ANewPositionInAStackDamagesTheChildItMovesNotTheStack) {
  ViewTester tester({400, 300});
  // The same AnyView is used in both builds, so this child does not change.
  const AnyView still = Positioned({.start = 300, .top = 100, .child = Swatch("b")});
  auto stack = [&](float start) {
    return Stack(
        {.children = {Positioned({.start = start, .top = 100, .child = Swatch("a")}), still}});
  };
  tester.pumpView(stack(100));
  tester.pumpView(stack(150));
  const Damage& damage = tester.displayList().damage;
  EXPECT_TRUE(covers(damage, {100, 100, 20, 20})) << "where it was";
  EXPECT_TRUE(covers(damage, {150, 100, 20, 20})) << "where it is";
  EXPECT_FALSE(covers(damage, {300, 100, 20, 20})) << "the other child";
}

TEST(Damage, ABoxMovedByItsParentDamagesItsOldAndItsNewPlace) {
  ViewTester tester({400, 300});
  // The column stacks 20-high strips, with a at y 0–20 and b at y 20–40. Growing a to 40 moves b
  // to y 40–60, so the checked rect covers y 20–60.
  tester.pumpView(
      Align({.alignment = Alignment::topStart(),
             .child = SizedBox({.width = 60,
                                .height = 200,
                                .child = Column({.children = {Swatch("a"), Swatch("b")}})})}));
  tester.state<SwatchState>(find::byKey(Key("a"))).change({.height = 40});
  tester.pump();
  EXPECT_TRUE(covers(tester.displayList().damage, {0, 20, 20, 40})) << "b, from y 20 to 40";
}

TEST(Damage, ABoxThatGrowsWithItsChildDamagesItsNewArea) {
  ViewTester tester({400, 300});
  // The painter fills whatever rect it is given. When the strip grows to 60x40, the background
  // below it grows with it.
  tester.pumpView(
      Align({.alignment = Alignment::topStart(),
             .child = CustomPaint(
                 {.painter = [](Canvas& canvas, const Rect& rect) { canvas.fillRect(rect, kBlue); },
                  .child = Swatch("a")})}));
  tester.state<SwatchState>(find::byKey(Key("a"))).change({.height = 40});
  tester.pump();
  EXPECT_TRUE(covers(tester.displayList().damage, {0, 0, 60, 40})) << "the background below";
}

TEST(Damage, WhatAScrollAreaHidesIsNotDamaged) {
  ViewTester tester({400, 300});
  // The viewport is 110 high, and the top padding of 100 puts the square at y 100–120. Only y
  // 100–110 is visible, so only that part is damaged.
  tester.pumpView(Align(
      {.alignment = Alignment::topStart(),
       .child = SizedBox(
           {.width = 200,
            .height = 110,
            .child = ScrollView(Padding({.padding = {0, 100, 0, 200}, .child = Swatch("a")}))})}));
  tester.state<SwatchState>(find::byKey(Key("a"))).change({.color = kBlue});
  tester.pump();
  EXPECT_EQ(bounds(tester.displayList().damage), (Rect{0, 100, 20, 10}));
}

TEST(Damage, KeepsRectanglesThatOthersDoNotHold) {
  // A rect held by another is dropped, an empty rect is dropped, and a rect that holds earlier
  // ones replaces them.
  Damage damage{.all = false};
  damage.add({10, 10, 10, 10});
  damage.add({12, 12, 2, 2});  // inside the first
  damage.add({});              // empty
  EXPECT_EQ(damage.rects, (std::vector<Rect>{{10, 10, 10, 10}}));
  damage.add({0, 0, 40, 40});  // holds the first
  damage.add({50, 0, 5, 5});
  EXPECT_EQ(damage.rects, (std::vector<Rect>{{0, 0, 40, 40}, {50, 0, 5, 5}}));
  // Past kMaxRects rectangles the list gives way to one bounding box. It runs from the origin to
  // the last rect's far corner, 400 + 5 by 100 + 5.
  for (int i = 0; i + 1 < static_cast<int>(Damage::kMaxRects); ++i) {
    damage.add({100.0f + 10 * static_cast<float>(i), 100, 5, 5});
  }
  EXPECT_EQ(damage.rects.size(), 1u) << "too many rectangles give way to their bounds";
  EXPECT_EQ(damage.rects[0], (Rect{0, 0, 405, 105}));
}

}  // namespace
