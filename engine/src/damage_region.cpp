/*
 * Collects the areas of the view that the next paint must redraw, in physical pixels. add keeps
 * the stored rectangles pairwise disjoint by merging any that overlap. When more than kMaxRects
 * remain, joinClosestPair merges the pair that wastes the fewest pixels. addAll sets a flag that
 * overrides the list until clear. rects clips the stored rectangles to the view when the frame is
 * taken.
 */
#include "damage_region.h"

#include <algorithm>
#include <cmath>

#include "display_list.h"

namespace tovela::engine {
namespace {

// Half-open test: rectangles that only touch edges, such as a.right == b.left, do not overlap and
// stay separate.
bool overlap(const PixelRect& a, const PixelRect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

PixelRect bounds(const PixelRect& a, const PixelRect& b) {
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

}  // namespace

// Outward rounding plus the margin, e.g. x=1.3, width=2, scale=1.5 gives left floor(1.95)-2 = -1
// and right ceil(4.95)+2 = 7; negative edges are clipped later by rects().
PixelRect toPixels(float x, float y, float width, float height, float scale) {
  const int margin = DamageRegion::kAntialiasMargin;
  return {static_cast<int>(std::floor(x * scale)) - margin,
          static_cast<int>(std::floor(y * scale)) - margin,
          static_cast<int>(std::ceil((x + width) * scale)) + margin,
          static_cast<int>(std::ceil((y + height) * scale)) + margin};
}

void DamageRegion::add(PixelRect rect) {
  // Once everything is damaged, single rectangles add nothing, so they are dropped.
  if (all_ || rect.empty()) return;
  // A pixel in two rectangles would be painted twice: join them, and again with whatever
  // the joined one now meets.
  for (auto it = rects_.begin(); it != rects_.end();) {
    if (overlap(*it, rect)) {
      rect = bounds(rect, *it);
      rects_.erase(it);
      // Restarts the scan because the grown rectangle may now meet one that was already passed.
      it = rects_.begin();
    } else {
      ++it;
    }
  }
  rects_.push_back(rect);
  // At most one rectangle over the limit can be present here, and joining one pair brings the
  // count back within it.
  if (rects_.size() > kMaxRects) joinClosestPair();
}

void DamageRegion::addDamageOf(const DisplayList& list, float scale) {
  if (!list.partial()) {
    addAll();
    return;
  }
  for (const TovelaRect& r : list.damage()) add(toPixels(r.x, r.y, r.width, r.height, scale));
}

// Joins the two rectangles whose bounds add the fewest pixels to what they cover.
void DamageRegion::joinClosestPair() {
  size_t first = 0, second = 1;
  long long best = -1;
  for (size_t i = 0; i < rects_.size(); ++i) {
    for (size_t j = i + 1; j < rects_.size(); ++j) {
      // Example: {0,0,10,10} and {20,0,30,10} have bounds of area 300, so the waste is 300-100-100
      // = 100 pixels.
      const long long waste =
          bounds(rects_[i], rects_[j]).area() - rects_[i].area() - rects_[j].area();
      if (best < 0 || waste < best) {
        best = waste;
        first = i;
        second = j;
      }
    }
  }
  const PixelRect joined = bounds(rects_[first], rects_[second]);
  // The larger index is erased first, so that `first` still names the same element.
  rects_.erase(rects_.begin() + static_cast<std::ptrdiff_t>(second));
  rects_.erase(rects_.begin() + static_cast<std::ptrdiff_t>(first));
  // Goes through add, so the joined rectangle also absorbs any others its bounds now overlap.
  add(joined);
}

std::vector<PixelRect> DamageRegion::rects(int width, int height) const {
  const PixelRect view{0, 0, width, height};
  // Returns the whole view even when nothing else was added.
  if (all_) return {view};
  std::vector<PixelRect> inside;
  for (const PixelRect& rect : rects_) {
    const PixelRect clipped{std::max(rect.left, 0), std::max(rect.top, 0),
                            std::min(rect.right, width), std::min(rect.bottom, height)};
    // Rectangles lying wholly outside the view are dropped.
    if (!clipped.empty()) inside.push_back(clipped);
  }
  return inside;
}

void DamageRegion::clear() {
  all_ = false;
  rects_.clear();
}

}  // namespace tovela::engine
