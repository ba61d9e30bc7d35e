// RECT arithmetic and the pixels of a display-list rectangle, shared by the renderer and the
// walk that finds what a frame shows.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cmath>

#include "tovela_app_interface.h"

namespace tovela::engine {

inline bool intersects(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

inline RECT intersection(const RECT& a, const RECT& b) {
  return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
              std::min(a.bottom, b.bottom)};
}

// The pixels a rectangle of logical pixels touches at `scale`.
inline RECT pixelBounds(const TovelaRect& r, float scale) {
  return RECT{static_cast<LONG>(std::floor(r.x * scale)),
              static_cast<LONG>(std::floor(r.y * scale)),
              static_cast<LONG>(std::ceil((r.x + r.width) * scale)),
              static_cast<LONG>(std::ceil((r.y + r.height) * scale))};
}

}  // namespace tovela::engine
