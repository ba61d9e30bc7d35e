// The pixel canvas's coverage: shapes, corners, strokes, clips and shadows on a small
// buffer, checked at chosen pixels.
#include "pixel_canvas.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace tovela::engine {
namespace {

constexpr uint32_t kWhite = 0xFFFFFFFF;
// Blue's red channel is 0x15, the value that `blueness` measures against.
constexpr uint32_t kBlue = 0xFF1565C0;

class PixelCanvasTest : public testing::Test {
 protected:
  static constexpr int kSize = 40;
  // `pixels_` is declared before `canvas_`, so the buffer exists when the canvas takes its
  // pointer. Zeroed, then cleared to white.
  PixelCanvasTest() : pixels_(kSize * kSize, 0), canvas_(pixels_.data(), kSize, kSize) {
    canvas_.clear(kWhite);
  }
  // The buffer is row-major, with `kSize` pixels per row.
  uint32_t at(int x, int y) const { return pixels_[static_cast<size_t>(y * kSize + x)]; }
  // How far the pixel moved from white towards blue's red channel (0 white, 1 blue).
  float blueness(int x, int y) const {
    const float red = static_cast<float>((at(x, y) >> 16) & 0xFF);
    // Maps red 255 to 0 and red 0x15 to 1, linearly in between.
    return (255.0f - red) / (255.0f - 0x15);
  }

  std::vector<uint32_t> pixels_;
  PixelCanvas canvas_;
};

TEST_F(PixelCanvasTest, FillsARectangleExactlyOnPixelEdges) {
  // Rectangles are x, y, width, height, so this covers columns 10 to 29 and rows 10 to 19.
  canvas_.fill({10, 10, 20, 10}, {}, kBlue);
  EXPECT_EQ(at(10, 10), kBlue);
  EXPECT_EQ(at(29, 19), kBlue);
  EXPECT_EQ(at(9, 10), kWhite);
  EXPECT_EQ(at(30, 10), kWhite);
  EXPECT_EQ(at(10, 20), kWhite);
}

TEST_F(PixelCanvasTest, ClearingUnderAClipSetsOnlyThePixelsInside) {
  // The clip covers pixels 10 to 14 in both directions.
  canvas_.pushClip({10, 10, 5, 5}, {});
  canvas_.clear(kBlue);
  EXPECT_EQ(at(10, 10), kBlue);
  EXPECT_EQ(at(14, 14), kBlue);
  EXPECT_EQ(at(15, 12), kWhite);
  EXPECT_EQ(at(12, 9), kWhite);
}

TEST_F(PixelCanvasTest, HalfCoveredPixelsAreBlendedHalfway) {
  // The left edge at 10.5 covers half of pixel 10; the right edge at 20.5 covers half of pixel 20.
  canvas_.fill({10.5f, 10, 10, 10}, {}, kBlue);
  EXPECT_NEAR(blueness(10, 15), 0.5f, 0.05f);
  EXPECT_EQ(at(11, 15), kBlue);
  EXPECT_NEAR(blueness(20, 15), 0.5f, 0.05f);
}

TEST_F(PixelCanvasTest, RoundedCornersLeaveTheCornerPixelAndKeepTheMiddle) {
  CornerRadii4 radii;
  radii.r[0] = 8;  // only the top left corner
  canvas_.fill({0, 0, 40, 40}, radii, kBlue);
  EXPECT_EQ(at(0, 0), kWhite) << "outside the arc";
  EXPECT_EQ(at(39, 0), kBlue) << "square corner";
  EXPECT_EQ(at(0, 20), kBlue);
  EXPECT_EQ(at(20, 0), kBlue);
  EXPECT_EQ(at(4, 4), kBlue) << "inside the arc";
  const float edge = blueness(2, 2);  // the arc passes near this pixel's centre
  EXPECT_GT(edge, 0.0f);
  EXPECT_LT(edge, 1.0f);
}

TEST_F(PixelCanvasTest, StrokesOnlyTheOutline) {
  // A width of 2 centred on the edge at x = 10 covers pixels 9 and 10; pixel 7 lies outside it.
  canvas_.stroke({10, 10, 20, 20}, {}, 2, kBlue);
  EXPECT_EQ(at(10, 20), kBlue);
  EXPECT_EQ(at(9, 20), kBlue) << "the stroke is centred on the edge";
  EXPECT_EQ(at(20, 20), kWhite) << "the inside stays";
  EXPECT_EQ(at(7, 20), kWhite);
}

TEST_F(PixelCanvasTest, TranslucentColoursBlendWithWhatIsBelow) {
  // Alpha 0x80 over white leaves about 255 × (1 − 128/255) ≈ 127 in each channel.
  canvas_.fill({0, 0, 40, 40}, {}, 0x80000000);  // half black
  const uint32_t pixel = at(5, 5);
  EXPECT_NEAR(static_cast<int>((pixel >> 8) & 0xFF), 127, 2);
  EXPECT_EQ(pixel >> 24, 0xFFu) << "the destination stays opaque";
}

TEST_F(PixelCanvasTest, ClipsRestrictFillsUntilPopped) {
  canvas_.pushClip({0, 0, 20, 40}, {});
  canvas_.fill({0, 0, 40, 40}, {}, kBlue);
  // After the pop, nothing is clipped.
  canvas_.popClip();
  EXPECT_EQ(at(19, 5), kBlue);
  EXPECT_EQ(at(20, 5), kWhite);
  canvas_.fill({30, 0, 10, 10}, {}, kBlue);
  EXPECT_EQ(at(35, 5), kBlue) << "after the pop nothing is clipped";
}

TEST_F(PixelCanvasTest, RoundedClipsCutTheCorners) {
  CornerRadii4 round;
  // A radius of 10 on every corner.
  for (float& r : round.r) r = 10;
  canvas_.pushClip({0, 0, 40, 40}, round);
  canvas_.fill({0, 0, 40, 40}, {}, kBlue);
  canvas_.popClip();
  EXPECT_EQ(at(0, 0), kWhite);
  EXPECT_EQ(at(39, 39), kWhite);
  EXPECT_EQ(at(20, 20), kBlue);
}

TEST_F(PixelCanvasTest, ShadowsFadeOutwardsFromTheShape) {
  canvas_.shadow({15, 15, 10, 10}, {}, 8, 0xFF000000);
  // Darkness is measured on row 20, the shape's middle, from the green channel.
  const auto darkness = [&](int x) { return 255 - static_cast<int>((at(x, 20) >> 8) & 0xFF); };
  EXPECT_GT(darkness(20), 200) << "dark under the shape";
  EXPECT_GT(darkness(15), darkness(12));
  EXPECT_GT(darkness(12), darkness(9));
  EXPECT_LT(darkness(0), 5) << "gone beyond the blur";
  // Pixels 15 and 24 are the shape's first and last columns, each the same distance from the
  // nearest edge.
  EXPECT_EQ(darkness(20 - 5), darkness(20 + 4)) << "symmetric about the shape";
}

TEST_F(PixelCanvasTest, GradientsRunBetweenTheirPointsAndClampBeyond) {
  // The gradient runs from x = 10 to x = 30. Pixel 2 lies before the start and pixel 38 after the
  // end, so both clamp to the end colours.
  canvas_.fillGradient({0, 0, 40, 10}, {}, 10, 0, 30, 0, {{0, 0xFF000000}, {1, 0xFFFFFFFF}});
  EXPECT_EQ(at(2, 5), 0xFF000000u);
  EXPECT_EQ(at(38, 5), 0xFFFFFFFFu);
  EXPECT_NEAR(static_cast<int>(at(20, 5) & 0xFF), 128, 8);
}

TEST_F(PixelCanvasTest, AnArcCoversItsSweepWithRoundEndsAndNothingElse) {
  // A quarter turn from three o'clock to six, 4 px wide, around (20, 20) with radius 12.
  constexpr float kPi = 3.14159265f;
  // Angles are in radians from three o'clock. With y pointing down, a positive sweep turns
  // clockwise on screen.
  canvas_.strokeArc(20, 20, 12, 0, kPi / 2, 4, kBlue);
  struct Case {
    int x, y;
    float least, most;  // blueness
    const char* where;
  };
  // The 45 degree point is 20 + 12 × 0.707 ≈ 28.5. The half width is 2, so radii 9 and 15 fall
  // outside the stroke. The start cap, a radius of 2 at (32, 20), reaches (32, 18) but not (32,
  // 16).
  const Case cases[] = {
      {32, 20, 0.95f, 1, "on the circle at the start"},
      {28, 28, 0.95f, 1, "on the circle half way, at 45 degrees"},
      {20, 32, 0.95f, 1, "on the circle at the end"},
      {29, 20, 0, 0.05f, "inside the ring, beyond the stroke"},
      {35, 20, 0, 0.05f, "outside the ring, beyond the stroke"},
      {32, 18, 0.5f, 1, "the round start reaches back a little"},
      {32, 16, 0, 0.05f, "but not a whole stroke's width"},
      {8, 20, 0, 0.05f, "the circle outside the sweep, at nine o'clock"},
      {11, 28, 0, 0.05f, "and at 135 degrees"},
  };
  for (const Case& c : cases) {
    EXPECT_GE(blueness(c.x, c.y), c.least) << c.where;
    EXPECT_LE(blueness(c.x, c.y), c.most) << c.where;
  }
}

TEST_F(PixelCanvasTest, AnArcWithANegativeSweepRunsCounterclockwise) {
  constexpr float kPi = 3.14159265f;
  // Pixel (28, 11) is about 12 px from the centre, in the upper right quarter that this sweep
  // covers; (28, 28) lies in the lower right, which it does not.
  canvas_.strokeArc(20, 20, 12, 0, -kPi / 2, 4, kBlue);  // three o'clock back to twelve
  EXPECT_NEAR(blueness(28, 11), 1, 0.05f);
  EXPECT_NEAR(blueness(28, 28), 0, 0.05f);
}

}  // namespace
}  // namespace tovela::engine
