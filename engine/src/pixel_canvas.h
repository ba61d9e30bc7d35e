// PixelCanvas: anti-aliased fills straight into a 32-bit top-down pixel buffer (BGRA,
// the destination taken as opaque): rectangles with per-corner radii, their outlines,
// linear gradients, soft shadows and circular arcs, under a stack of (rounded) clip shapes.
//
// Coverage comes from the signed distance of each pixel centre to the shape, which is
// exact for rectangles and circular corners and costs a few operations per pixel; a
// shadow's edge follows the Gaussian's integral across the signed distance. This is far
// faster than a general path rasterizer for the shapes a UI draws. Not thread-safe.
#pragma once

#include <cstdint>
#include <vector>

namespace tovela::engine {

struct CanvasRect {
  float x = 0, y = 0, width = 0, height = 0;
};

struct CornerRadii4 {
  float r[4] = {0, 0, 0, 0};  // top left, top right, bottom right, bottom left
};

struct CanvasStop {
  float position;
  uint32_t argb;
};

class PixelCanvas {
 public:
  PixelCanvas(uint32_t* pixels, int width, int height);

  // Sets every pixel inside the clip's bounds (all of them without a clip) to `argb`, opaque.
  void clear(uint32_t argb);
  void fill(const CanvasRect& rect, const CornerRadii4& radii, uint32_t argb);
  void stroke(const CanvasRect& rect, const CornerRadii4& radii, float strokeWidth, uint32_t argb);
  void fillGradient(const CanvasRect& rect, const CornerRadii4& radii, float x0, float y0, float x1,
                    float y1, const std::vector<CanvasStop>& stops);
  // The shadow of the shape (already moved and grown), blurred with sigma = blur / 2.
  void shadow(const CanvasRect& rect, const CornerRadii4& radii, float blur, uint32_t argb);
  // An arc of the circle around (cx, cy), `strokeWidth` wide with round ends, from
  // `startAngle` over `sweepAngle` (radians, 0 at three o'clock, growing clockwise).
  void strokeArc(float cx, float cy, float radius, float startAngle, float sweepAngle,
                 float strokeWidth, uint32_t argb);

  struct Shape {
    CanvasRect rect;
    CornerRadii4 radii;
    bool rounded;
  };
  // Half-open pixel bounds.
  struct Bounds {
    int left, top, right, bottom;
  };

  void pushClip(const CanvasRect& rect, const CornerRadii4& radii);
  void popClip();
  // The clip shapes in force, outermost first, and the pixels they leave: for whoever draws
  // into the same pixels by other means.
  const std::vector<Shape>& clips() const { return clips_; }
  Bounds clipBounds() const;

 private:
  // Calls `paint(pixel, distance, clipCoverage, x, y)` for each pixel near the shape, or
  // `paintSpan(pixels, count, distance, firstX, y)` for a run of pixels at the same distance.
  template <typename Paint, typename PaintSpan>
  void cover(const Shape& shape, float margin, Paint&& paint, PaintSpan&& paintSpan);
  bool hasRoundedClip() const;
  float roundedClipCoverage(float px, float py) const;

  uint32_t* pixels_;
  int width_;
  int height_;
  std::vector<Shape> clips_;
};

}  // namespace tovela::engine
