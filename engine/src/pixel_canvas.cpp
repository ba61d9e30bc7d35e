/*
 * Rasterizes each shape by walking the pixels of its bounding box, grown by a margin and cut to
 * the clip stack's bounds. Each pixel centre's signed distance to the rounded rectangle becomes a
 * coverage, which blend mixes into the destination, always leaving it opaque. fill, stroke,
 * fillGradient and shadow all go through cover and differ only in how they turn that distance into
 * coverage and colour. strokeArc runs its own loop with a distance to the ring. Clip rectangles
 * narrow the loop bounds, while rounded clips add a per-pixel coverage factor; each pushClip
 * limits every later draw until its popClip.
 */
#include "pixel_canvas.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tovela::engine {
namespace {

// Signed distance from (px, py) to the rounded rectangle: negative inside.
inline float signedDistance(const CanvasRect& rect, const CornerRadii4& radii, float px, float py) {
  // Folds the point into one quadrant around the centre and picks that corner's radius. y grows
  // downward, so qy < 0 is the top half, and a point on a centre line takes the right or bottom
  // corner. The radius is capped at half the shorter side.
  const float hx = rect.width * 0.5f, hy = rect.height * 0.5f;
  const float qx = px - (rect.x + hx), qy = py - (rect.y + hy);
  float r = qy < 0 ? (qx < 0 ? radii.r[0] : radii.r[1]) : (qx < 0 ? radii.r[3] : radii.r[2]);
  r = std::min(r, std::min(hx, hy));
  // Worked example: rect (0,0,10,10) with every radius 2. At (5,5), ax = ay = -3, so the result is
  // -3 - 2 = -5, five pixels inside. At (-1,5), ax = 3 and ay = -3, so outside = 3 and the result
  // is 3 - 2 = 1.
  const float ax = std::fabs(qx) - (hx - r), ay = std::fabs(qy) - (hy - r);
  const float ox = std::max(ax, 0.0f), oy = std::max(ay, 0.0f);
  const float outside = (ox > 0 || oy > 0) ? std::sqrt(ox * ox + oy * oy) : 0.0f;
  return outside + std::min(std::max(ax, ay), 0.0f) - r;
}

// std::hypot guards against overflow, which pixel distances never reach, at several times
// the cost.
inline float length(float dx, float dy) {
  return std::sqrt(dx * dx + dy * dy);
}

inline float clamp01(float v) {
  return v < 0 ? 0 : (v > 1 ? 1 : v);
}

// dst = src over dst, with src's alpha multiplied by `alpha` (0..1).
inline void blend(uint32_t& dst, uint32_t argb, float alpha) {
  // The 256/255 factor maps full alpha to 256, so a fully covered opaque colour takes the plain
  // store below. With alpha 0.5 and source alpha 255, a = 128, and a channel going from 0 toward
  // 255 lands on 127.
  const int a = static_cast<int>(alpha * static_cast<float>(argb >> 24) * (256.0f / 255.0f) + 0.5f);
  if (a <= 0) return;
  if (a >= 256) {
    dst = argb | 0xFF000000u;
    return;
  }
  const uint32_t d = dst;
  const int dr = (d >> 16) & 0xFF, dg = (d >> 8) & 0xFF, db = d & 0xFF;
  const int sr = (argb >> 16) & 0xFF, sg = (argb >> 8) & 0xFF, sb = argb & 0xFF;
  const int r = dr + (((sr - dr) * a) >> 8);
  const int g = dg + (((sg - dg) * a) >> 8);
  const int b = db + (((sb - db) * a) >> 8);
  dst = 0xFF000000u | (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) |
        static_cast<uint32_t>(b);
}

// Blends `count` pixels with one colour and one coverage.
inline void blendSpan(uint32_t* pixels, int count, uint32_t argb, float alpha) {
  // Same weights as blend, but computed once for the whole run instead of once per pixel.
  const int a = static_cast<int>(alpha * static_cast<float>(argb >> 24) * (256.0f / 255.0f) + 0.5f);
  if (a <= 0 || count <= 0) return;
  if (a >= 256) {
    std::fill_n(pixels, count, argb | 0xFF000000u);
    return;
  }
  const int sr = (argb >> 16) & 0xFF, sg = (argb >> 8) & 0xFF, sb = argb & 0xFF;
  for (int i = 0; i < count; ++i) {
    const uint32_t d = pixels[i];
    const int dr = (d >> 16) & 0xFF, dg = (d >> 8) & 0xFF, db = d & 0xFF;
    pixels[i] = 0xFF000000u | (static_cast<uint32_t>(dr + (((sr - dr) * a) >> 8)) << 16) |
                (static_cast<uint32_t>(dg + (((sg - dg) * a) >> 8)) << 8) |
                static_cast<uint32_t>(db + (((sb - db) * a) >> 8));
  }
}

bool isRounded(const CornerRadii4& radii) {
  return radii.r[0] > 0 || radii.r[1] > 0 || radii.r[2] > 0 || radii.r[3] > 0;
}

// 0.5 * erfc(t / sqrt(2)) for t = distance / sigma, tabulated over [-4, 4].
class GaussianEdge {
 public:
  GaussianEdge() {
    for (size_t i = 0; i < kSize; ++i) {
      // Entry i samples t = -4 + 8i/511, so the first and last entries sit at the range ends.
      // Negative t (inside the shape) gives values approaching 1.
      const float t = -kRange + 2 * kRange * static_cast<float>(i) / (kSize - 1);
      table_[i] = 0.5f * std::erfc(t / std::sqrt(2.0f));
    }
  }
  float operator()(float t) const {
    // Past the range the tail counts as exactly 1 or 0. Between entries the value is interpolated
    // linearly: t = 0 gives index 255.5 and a value of 0.5.
    if (t <= -kRange) return 1;
    if (t >= kRange) return 0;
    const float index = (t + kRange) * (kSize - 1) / (2 * kRange);
    const size_t i = static_cast<size_t>(index);
    const float f = index - static_cast<float>(i);
    return table_[i] + (table_[std::min(i + 1, kSize - 1)] - table_[i]) * f;
  }

 private:
  static constexpr size_t kSize = 512;
  static constexpr float kRange = 4;
  std::array<float, kSize> table_{};
};

uint32_t lerpColor(uint32_t a, uint32_t b, float t) {
  // Interpolates all four channels, alpha included, rounding to nearest: halfway from 0x00 to 0xFF
  // gives 127.5 + 0.5, stored as 128.
  auto channel = [t](uint32_t x, uint32_t y, int shift) {
    const float cx = static_cast<float>((x >> shift) & 0xFF);
    const float cy = static_cast<float>((y >> shift) & 0xFF);
    return static_cast<uint32_t>(cx + (cy - cx) * t + 0.5f) << shift;
  };
  return channel(a, b, 24) | channel(a, b, 16) | channel(a, b, 8) | channel(a, b, 0);
}

}  // namespace

PixelCanvas::PixelCanvas(uint32_t* pixels, int width, int height)
    : pixels_(pixels), width_(width), height_(height) {}

void PixelCanvas::clear(uint32_t argb) {
  // Only the clips' bounding boxes limit this, so the corners outside a rounded clip inside its
  // box are cleared too.
  const Bounds bounds = clipBounds();
  if (bounds.right <= bounds.left) return;
  for (int y = bounds.top; y < bounds.bottom; ++y) {
    uint32_t* row = pixels_ + static_cast<size_t>(y) * static_cast<size_t>(width_);
    std::fill(row + bounds.left, row + bounds.right, argb | 0xFF000000u);
  }
}

PixelCanvas::Bounds PixelCanvas::clipBounds() const {
  // Intersects the clip shapes' bounding boxes, widened outward to whole pixels so that partly
  // covered edge pixels stay in. For example, a clip at (0.5, 0, 10, 10) gives left 0 and right
  // 11. Disjoint clips can leave right <= left or bottom <= top, which makes every caller's loop
  // run zero times.
  Bounds bounds{0, 0, width_, height_};
  for (const Shape& clip : clips_) {
    bounds.left = std::max(bounds.left, static_cast<int>(std::floor(clip.rect.x)));
    bounds.top = std::max(bounds.top, static_cast<int>(std::floor(clip.rect.y)));
    bounds.right =
        std::min(bounds.right, static_cast<int>(std::ceil(clip.rect.x + clip.rect.width)));
    bounds.bottom =
        std::min(bounds.bottom, static_cast<int>(std::ceil(clip.rect.y + clip.rect.height)));
  }
  return bounds;
}

void PixelCanvas::pushClip(const CanvasRect& rect, const CornerRadii4& radii) {
  // The rounded flag is computed once here, so the per-pixel clip work can skip square clips.
  clips_.push_back(Shape{rect, radii, isRounded(radii)});
}

void PixelCanvas::popClip() {
  // A popClip on an empty stack is ignored.
  if (!clips_.empty()) clips_.pop_back();
}

bool PixelCanvas::hasRoundedClip() const {
  return std::any_of(clips_.begin(), clips_.end(), [](const Shape& c) { return c.rounded; });
}

float PixelCanvas::roundedClipCoverage(float px, float py) const {
  // Multiplies together the half-pixel coverage ramp of each rounded clip at this pixel centre.
  // Square clips add nothing here because clipBounds already excludes the pixels outside them.
  float coverage = 1;
  for (const Shape& c : clips_) {
    if (c.rounded) coverage *= clamp01(0.5f - signedDistance(c.rect, c.radii, px, py));
  }
  return coverage;
}

template <typename Paint, typename PaintSpan>
void PixelCanvas::cover(const Shape& shape, float margin, Paint&& paint, PaintSpan&& paintSpan) {
  // The shape's box is grown by `margin` so that pixels whose centres lie just outside the edge
  // still get their partial coverage.
  const Bounds clip = clipBounds();
  const int left = std::max(clip.left, static_cast<int>(std::floor(shape.rect.x - margin)));
  const int top = std::max(clip.top, static_cast<int>(std::floor(shape.rect.y - margin)));
  const int right =
      std::min(clip.right, static_cast<int>(std::ceil(shape.rect.x + shape.rect.width + margin)));
  const int bottom =
      std::min(clip.bottom, static_cast<int>(std::ceil(shape.rect.y + shape.rect.height + margin)));
  const bool roundedClip = hasRoundedClip();
  const CanvasRect& rect = shape.rect;
  const float hx = rect.width * 0.5f, hy = rect.height * 0.5f;
  const float cx = rect.x + hx, cy = rect.y + hy;
  const float limit = std::min(hx, hy);
  for (int y = top; y < bottom; ++y) {
    uint32_t* row = pixels_ + static_cast<size_t>(y) * static_cast<size_t>(width_);
    const float py = static_cast<float>(y) + 0.5f;
    const float qy = py - cy;
    // Along a row the distance is the same for every pixel whose horizontal offset from
    // the centre stays below a bound (per half, since the halves may have other radii):
    // there it is `ay - r`. Only the pixels beyond it need the full distance.
    float spanLeft = cx, spanRight = cx, constantLeft = 0, constantRight = 0;
    // Each half uses its own top or bottom radius for this row, capped like in signedDistance.
    // Worked example: rect (0,0,100,10) with no radii, row 4 (py 4.5). Then ay = 0.5 - 5 = -4.5 on
    // both sides, so spanLeft = 4.5 and spanRight = 95.5, and every centre between them is 4.5
    // inside.
    if (!roundedClip) {
      const float rl = std::min(qy < 0 ? shape.radii.r[0] : shape.radii.r[3], limit);
      const float rr = std::min(qy < 0 ? shape.radii.r[1] : shape.radii.r[2], limit);
      const float ayl = std::fabs(qy) - (hy - rl), ayr = std::fabs(qy) - (hy - rr);
      spanLeft = cx - std::max(0.0f, hx - rl + std::min(ayl, 0.0f));
      spanRight = cx + std::max(0.0f, hx - rr + std::min(ayr, 0.0f));
      constantLeft = ayl - rl;
      constantRight = ayr - rr;
    }
    if (!roundedClip) {
      // The pixels whose centres lie in the constant parts, as index ranges.
      const int leftStart = std::max(left, static_cast<int>(std::ceil(spanLeft - 0.5f)));
      const int middle = std::clamp(static_cast<int>(std::ceil(cx - 0.5f)), left, right);
      const int rightEnd = std::min(right, static_cast<int>(std::floor(spanRight - 0.5f)) + 1);
      int x = left;
      for (; x < std::min(leftStart, right); ++x) {
        const float px = static_cast<float>(x) + 0.5f;
        paint(row[x], signedDistance(rect, shape.radii, px, py), 1.0f, px, py);
      }
      // The run is split at the centre because the two halves may have different radii and so
      // different constants.
      if (x < middle) {
        paintSpan(row + x, middle - x, constantLeft, static_cast<float>(x) + 0.5f, py);
        x = middle;
      }
      if (x < rightEnd) {
        paintSpan(row + x, rightEnd - x, constantRight, static_cast<float>(x) + 0.5f, py);
        x = rightEnd;
      }
      for (; x < right; ++x) {
        const float px = static_cast<float>(x) + 0.5f;
        paint(row[x], signedDistance(rect, shape.radii, px, py), 1.0f, px, py);
      }
      continue;
    }
    // Under a rounded clip the clip coverage varies per pixel, so every pixel gets its own
    // distance, and pixels the clip fully hides are skipped.
    for (int x = left; x < right; ++x) {
      const float px = static_cast<float>(x) + 0.5f;
      const float clipCoverage = roundedClipCoverage(px, py);
      if (clipCoverage <= 0) continue;
      paint(row[x], signedDistance(rect, shape.radii, px, py), clipCoverage, px, py);
    }
  }
}

void PixelCanvas::fill(const CanvasRect& rect, const CornerRadii4& radii, uint32_t argb) {
  // Empty rectangles and fully transparent colours draw nothing.
  if (rect.width <= 0 || rect.height <= 0 || (argb >> 24) == 0) return;
  cover(
      Shape{rect, radii, true}, 1,
      [argb](uint32_t& pixel, float d, float clip, float, float) {
        // A centre exactly on the edge (d = 0) gets half coverage. One at d = -0.5 or deeper gets
        // full coverage, and one at d = 0.5 or beyond gets none. The margin of 1 therefore reaches
        // every partly covered pixel.
        blend(pixel, argb, clamp01(0.5f - d) * clip);
      },
      [argb](uint32_t* pixels, int count, float d, float, float) {
        blendSpan(pixels, count, argb, clamp01(0.5f - d));
      });
}

void PixelCanvas::stroke(const CanvasRect& rect, const CornerRadii4& radii, float strokeWidth,
                         uint32_t argb) {
  if (rect.width <= 0 || rect.height <= 0 || (argb >> 24) == 0) return;
  // The outline is centred on the shape's edge, and coverage falls off with |d|. For width 4,
  // reach = 2.5, so centres within 1.5 of the edge are fully covered and one at 2 gets half. Below
  // width 1, reach stays 1 and the alpha is scaled by the width, so a 0.5 line gets half.
  const float half = strokeWidth * 0.5f;
  const float thin = std::min(strokeWidth, 1.0f);
  const float reach = std::max(half, 0.5f) + 0.5f;
  // The margin half + 1 is never less than reach, so every pixel the ramp touches is visited.
  cover(
      Shape{rect, radii, true}, half + 1,
      [argb, reach, thin](uint32_t& pixel, float d, float clip, float, float) {
        blend(pixel, argb, clamp01(reach - std::fabs(d)) * thin * clip);
      },
      [argb, reach, thin](uint32_t* pixels, int count, float d, float, float) {
        blendSpan(pixels, count, argb, clamp01(reach - std::fabs(d)) * thin);
      });
}

void PixelCanvas::fillGradient(const CanvasRect& rect, const CornerRadii4& radii, float x0,
                               float y0, float x1, float y1, const std::vector<CanvasStop>& stops) {
  if (rect.width <= 0 || rect.height <= 0 || stops.empty()) return;
  // `length` holds the squared length of the gradient axis, so the division gives the pixel's
  // position along the axis as a fraction. For an axis from (0,0) to (100,0), the centre at x 25.5
  // gets t = 0.255. A zero-length axis evaluates every pixel at t = 0.
  const float dx = x1 - x0, dy = y1 - y0;
  const float length = dx * dx + dy * dy;
  auto paint = [&](uint32_t& pixel, float d, float clip, float px, float py) {
    const float coverage = clamp01(0.5f - d) * clip;
    if (coverage <= 0) return;
    const float t = length > 0 ? clamp01(((px - x0) * dx + (py - y0) * dy) / length) : 0;
    // At or past the last stop's position, the colour is the last stop's colour. Otherwise the
    // first stop at or after t closes the segment: a t at or before the segment's first stop takes
    // that stop's colour, and anything between is mixed by its fraction of the segment.
    uint32_t color = stops.front().argb;
    if (t >= stops.back().position) {
      color = stops.back().argb;
    } else {
      for (size_t i = 1; i < stops.size(); ++i) {
        if (t <= stops[i].position) {
          const float span = stops[i].position - stops[i - 1].position;
          const float f = span > 0 ? (t - stops[i - 1].position) / span : 1;
          color = t <= stops[i - 1].position ? stops[i - 1].argb
                                             : lerpColor(stops[i - 1].argb, stops[i].argb, f);
          break;
        }
      }
    }
    blend(pixel, color, coverage);
  };
  cover(Shape{rect, radii, true}, 1, paint,
        [&](uint32_t* pixels, int count, float d, float firstX, float py) {
          for (int i = 0; i < count; ++i)
            paint(pixels[i], d, 1.0f, firstX + static_cast<float>(i), py);
        });
}

void PixelCanvas::shadow(const CanvasRect& rect, const CornerRadii4& radii, float blur,
                         uint32_t argb) {
  if (rect.width <= 0 || rect.height <= 0 || (argb >> 24) == 0) return;
  // A sigma under half a pixel is drawn as a plain fill with the ordinary anti-aliased edge.
  const float sigma = blur * 0.5f;
  if (sigma < 0.5f) {
    fill(rect, radii, argb);
    return;
  }
  // The table is built on the first shadow call and shared by all later ones.
  static const GaussianEdge edge;
  const float inverse = 1.0f / sigma;
  // The margin of 4 sigma + 1 matches the table's range: beyond t = 4 the edge returns 0, so no
  // farther pixel is tinted. With blur 8, sigma is 4, so a centre on the edge gets half the
  // colour's alpha and one 4 pixels outside gets about a sixth.
  cover(
      Shape{rect, radii, true}, 4 * sigma + 1,
      [argb, inverse](uint32_t& pixel, float d, float clip, float, float) {
        blend(pixel, argb, edge(d * inverse) * clip);
      },
      [argb, inverse](uint32_t* pixels, int count, float d, float, float) {
        blendSpan(pixels, count, argb, edge(d * inverse));
      });
}

// The distance of each pixel centre to the arc's centre line is its distance to the circle
// where the pixel's angle lies within the sweep, else to the nearer end (the round caps).
// Only pixels near the circle can be covered, so only they need their angle.
void PixelCanvas::strokeArc(float cx, float cy, float radius, float startAngle, float sweepAngle,
                            float strokeWidth, uint32_t argb) {
  if (radius <= 0 || strokeWidth <= 0 || sweepAngle == 0 || (argb >> 24) == 0) return;
  constexpr float kTurn = 6.2831853f;
  // A negative sweep becomes the same arc drawn forward from its other end, so the angle test
  // below only handles positive sweeps. For example, start 1 with sweep -0.5 becomes start 0.5
  // with sweep 0.5.
  if (sweepAngle < 0) {
    startAngle += sweepAngle;
    sweepAngle = -sweepAngle;
  }
  // A sweep of a full turn or more draws the whole ring, without caps.
  const bool wholeCircle = sweepAngle >= kTurn;
  const float half = strokeWidth * 0.5f;
  const float thin = std::min(strokeWidth, 1.0f);
  const float reach = std::max(half, 0.5f) + 0.5f;
  const float endAngle = startAngle + sweepAngle;
  // The centres of the two round caps: the arc's end points on the circle.
  const float ends[2][2] = {
      {cx + radius * std::cos(startAngle), cy + radius * std::sin(startAngle)},
      {cx + radius * std::cos(endAngle), cy + radius * std::sin(endAngle)}};
  const Bounds clip = clipBounds();
  // The loop box is the circle's square grown by reach. Every pixel within reach of a cap centre
  // is also within reach of the circle, so the box misses nothing.
  const float extent = radius + reach;
  const int left = std::max(clip.left, static_cast<int>(std::floor(cx - extent)));
  const int top = std::max(clip.top, static_cast<int>(std::floor(cy - extent)));
  const int right = std::min(clip.right, static_cast<int>(std::ceil(cx + extent)));
  const int bottom = std::min(clip.bottom, static_cast<int>(std::ceil(cy + extent)));
  const bool roundedClip = hasRoundedClip();
  for (int y = top; y < bottom; ++y) {
    uint32_t* row = pixels_ + static_cast<size_t>(y) * static_cast<size_t>(width_);
    const float py = static_cast<float>(y) + 0.5f;
    for (int x = left; x < right; ++x) {
      const float px = static_cast<float>(x) + 0.5f;
      float distance = std::fabs(length(px - cx, py - cy) - radius);
      // The distance to the circle is a lower bound on the distance to the arc and its caps. A
      // pixel at least `reach` from the circle therefore cannot be covered, and it is skipped
      // before the costly atan2.
      if (distance >= reach) continue;
      // fmod keeps the sign of its first operand, so a negative remainder is moved up by one turn.
      float turned = std::fmod(std::atan2(py - cy, px - cx) - startAngle, kTurn);
      if (turned < 0) turned += kTurn;
      // Outside the sweep, the nearer end point decides the distance, which rounds the caps. With
      // start 0 and sweep π/2, a pixel at angle π measures to the end points at angles 0 and π/2.
      if (!wholeCircle && turned > sweepAngle) {
        distance = std::min(length(px - ends[0][0], py - ends[0][1]),
                            length(px - ends[1][0], py - ends[1][1]));
      }
      const float clipCoverage = roundedClip ? roundedClipCoverage(px, py) : 1.0f;
      // Coverage uses the same reach and thin-line scaling as stroke, times any rounded clip's
      // coverage.
      blend(row[x], argb, clamp01(reach - distance) * thin * clipCoverage);
    }
  }
}

}  // namespace tovela::engine
