// DamageRegion: what the next paint must repaint and present, in physical pixels of the view.
//
// The engine adds to it the damage of each list the app presents (and "everything" where the
// bitmap cannot be trusted: a new size, DPI or fonts, a forced redraw), and takes its
// rectangles at the next frame. Overlapping rectangles are joined and at most kMaxRects are
// kept, so that each costs the renderer one walk over the list and the view one copy.
// Plain C++ (no Windows types), so its arithmetic is tested on every platform. UI thread.
#pragma once

#include <cstddef>
#include <vector>

namespace tovela::engine {

class DisplayList;

// Half-open: `right` and `bottom` lie outside.
struct PixelRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool empty() const { return right <= left || bottom <= top; }
  long long area() const { return empty() ? 0 : 1LL * (right - left) * (bottom - top); }
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// The pixels that a rectangle of logical pixels reaches at `scale`, with room for the
// anti-aliased edge pixels the renderer blends around shapes and glyphs.
PixelRect toPixels(float x, float y, float width, float height, float scale);

class DamageRegion {
 public:
  static constexpr size_t kMaxRects = 8;
  static constexpr int kAntialiasMargin = 2;

  void addAll() { all_ = true; }
  void add(PixelRect rect);
  // What `list` says it changed (everything, for a list that does not keep track) at `scale`.
  void addDamageOf(const DisplayList& list, float scale);
  bool empty() const { return !all_ && rects_.empty(); }
  bool all() const { return all_; }
  // The rectangles inside a view of `width` x `height` pixels (the whole view after addAll).
  std::vector<PixelRect> rects(int width, int height) const;
  void clear();

 private:
  void joinClosestPair();

  bool all_ = false;
  std::vector<PixelRect> rects_;
};

}  // namespace tovela::engine
