// The damage region's pixel arithmetic: rounding out, joining and the bound on rectangles.
#include "damage_region.h"

#include <gtest/gtest.h>

#include "display_list.h"

namespace tovela::engine {
namespace {

constexpr int kMargin = DamageRegion::kAntialiasMargin;

// After scaling, left and top round down and right and bottom up; toPixels takes a position and a
// size, so {10, 20, 30, 40} ends at 40, 60.
TEST(DamageRegion, ScaledRectanglesRoundOutwardsAndKeepAnAntialiasingMargin) {
  EXPECT_EQ(toPixels(10, 20, 30, 40, 1),
            (PixelRect{10 - kMargin, 20 - kMargin, 40 + kMargin, 60 + kMargin}));
  // 10.5 * 1.5 = 15.75 and 13.25 * 1.5 = 19.875.
  EXPECT_EQ(toPixels(10.5f, 10.5f, 2.75f, 2.75f, 1.5f),
            (PixelRect{15 - kMargin, 15 - kMargin, 20 + kMargin, 20 + kMargin}));
}

TEST(DamageRegion, JoinsOverlappingRectanglesAndClipsThemToTheView) {
  DamageRegion region;
  EXPECT_TRUE(region.empty());
  region.add({10, 10, 20, 20});
  region.add({50, 50, 60, 60});
  region.add({15, 15, 30, 25});  // meets the first
  region.add({5, 5, 5, 40});     // empty
  // The empty add counts for nothing, and the third rectangle is joined into the first, giving
  // {10, 10, 30, 25}.
  EXPECT_EQ(region.rects(100, 100), (std::vector<PixelRect>{{50, 50, 60, 60}, {10, 10, 30, 25}}));
  region.add({25, 20, 120, 55});  // joins the two into one, beyond the view's right edge
  // The joined bounds are cut at the view's width of 100.
  EXPECT_EQ(region.rects(100, 100), (std::vector<PixelRect>{{10, 10, 100, 60}}));
  region.clear();
  EXPECT_TRUE(region.empty());
}

TEST(DamageRegion, KeepsAtMostItsBoundOfRectanglesByJoiningTheClosest) {
  DamageRegion region;
  for (int i = 0; i < static_cast<int>(DamageRegion::kMaxRects); ++i) {
    region.add({i * 100, 0, i * 100 + 10, 10});
  }
  // It overlaps x 700..710, so it joins that rectangle into {700, 0, 715, 30} instead of going
  // past the bound.
  region.add({705, 20, 715, 30});  // nearest to the rectangle at 700
  const std::vector<PixelRect> rects = region.rects(1000, 1000);
  ASSERT_EQ(rects.size(), DamageRegion::kMaxRects);
  EXPECT_EQ(rects.back(), (PixelRect{700, 0, 715, 30}));
}

TEST(DamageRegion, TakesTheDamageAListNamesOrAllOfItForAListThatKeepsNoTrack) {
  const TovelaRect changed[] = {{10, 10, 20, 20}};
  TovelaDisplayList list{};
  list.damage = changed;
  list.damage_count = 1;
  DamageRegion region;
  region.addDamageOf(DisplayList(list), 2);
  // A list that keeps no track of its damage counts as damaged all over.
  EXPECT_TRUE(region.all()) << "partial is 0";
  region.clear();
  list.partial = 1;
  region.addDamageOf(DisplayList(list), 2);
  // With partial set, only the named rectangle counts, scaled by 2 and widened by the margin as
  // toPixels does.
  EXPECT_EQ(region.rects(320, 240), (std::vector<PixelRect>{toPixels(10, 10, 20, 20, 2)}));
}

TEST(DamageRegion, EverythingIsTheWholeView) {
  DamageRegion region;
  region.add({10, 10, 20, 20});
  region.addAll();
  // An add after addAll leaves the region whole.
  region.add({30, 30, 40, 40});
  EXPECT_TRUE(region.all());
  EXPECT_EQ(region.rects(320, 240), (std::vector<PixelRect>{{0, 0, 320, 240}}));
}

}  // namespace
}  // namespace tovela::engine
