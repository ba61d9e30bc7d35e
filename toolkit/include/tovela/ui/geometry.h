// Geometry value types of the view toolkit: offsets, sizes, rectangles, box constraints,
// direction-aware insets and alignments, colours.
//
// All values are plain and immutable in use; lengths are logical pixels (the engine multiplies
// by the device pixel ratio). Horizontal "start" and "end" are resolved against a TextDirection
// only at layout time, so the same view description lays out mirrored in right-to-left text.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

#include "tovela/ui/text_direction.h"

namespace tovela::ui {

inline constexpr float kInfinity = std::numeric_limits<float>::infinity();

struct Offset {
  float x = 0;
  float y = 0;

  friend constexpr Offset operator+(Offset a, Offset b) { return {a.x + b.x, a.y + b.y}; }
  friend constexpr Offset operator-(Offset a, Offset b) { return {a.x - b.x, a.y - b.y}; }
  friend constexpr bool operator==(Offset, Offset) = default;
};

struct Size {
  float width = 0;
  float height = 0;

  friend constexpr bool operator==(Size, Size) = default;
};

// An axis-aligned rectangle given by its top-left corner and its size.
struct Rect {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;

  static constexpr Rect fromOriginSize(Offset origin, Size size) {
    return {origin.x, origin.y, size.width, size.height};
  }
  constexpr float left() const { return x; }
  constexpr float top() const { return y; }
  constexpr float right() const { return x + width; }
  constexpr float bottom() const { return y + height; }
  constexpr Offset origin() const { return {x, y}; }
  constexpr Size size() const { return {width, height}; }
  constexpr Offset center() const { return {x + width / 2, y + height / 2}; }
  constexpr bool isEmpty() const { return width <= 0 || height <= 0; }
  // Half-open: the right and bottom edges are outside.
  constexpr bool contains(Offset p) const {
    return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height;
  }
  constexpr bool overlaps(const Rect& o) const {
    return x < o.right() && o.x < right() && y < o.bottom() && o.y < bottom();
  }
  constexpr Rect translated(Offset d) const { return {x + d.x, y + d.y, width, height}; }
  constexpr Rect inflated(float d) const { return {x - d, y - d, width + 2 * d, height + 2 * d}; }
  constexpr Rect intersection(const Rect& o) const {
    float l = std::max(x, o.x), t = std::max(y, o.y);
    float r = std::min(right(), o.right()), b = std::min(bottom(), o.bottom());
    return {l, t, std::max(0.0f, r - l), std::max(0.0f, b - t)};
  }
  // The smallest rectangle that holds both; an empty rectangle adds nothing.
  constexpr Rect united(const Rect& o) const {
    if (o.isEmpty()) return *this;
    if (isEmpty()) return o;
    float l = std::min(x, o.x), t = std::min(y, o.y);
    return {l, t, std::max(right(), o.right()) - l, std::max(bottom(), o.bottom()) - t};
  }
  constexpr bool containsRect(const Rect& o) const {
    return o.x >= x && o.y >= y && o.right() <= right() && o.bottom() <= bottom();
  }

  friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

// Insets resolved to physical sides, as layout uses them.
struct SideInsets {
  float left = 0;
  float top = 0;
  float right = 0;
  float bottom = 0;

  constexpr float horizontal() const { return left + right; }
  constexpr float vertical() const { return top + bottom; }
};

// Insets by reading direction: `start` is the left side in left-to-right text and the right
// side in right-to-left text.
struct EdgeInsets {
  float start = 0;
  float top = 0;
  float end = 0;
  float bottom = 0;

  static constexpr EdgeInsets all(float v) { return {v, v, v, v}; }
  static constexpr EdgeInsets symmetric(float horizontal, float vertical) {
    return {horizontal, vertical, horizontal, vertical};
  }
  constexpr SideInsets resolve(TextDirection d) const {
    return d == TextDirection::LeftToRight ? SideInsets{start, top, end, bottom}
                                           : SideInsets{end, top, start, bottom};
  }
  constexpr float horizontal() const { return start + end; }
  constexpr float vertical() const { return top + bottom; }

  friend constexpr bool operator==(const EdgeInsets&, const EdgeInsets&) = default;
};

// A point inside a box: x from -1 (start side) to 1 (end side), y from -1 (top) to 1 (bottom).
struct Alignment {
  float x = 0;
  float y = 0;

  static constexpr Alignment topStart() { return {-1, -1}; }
  static constexpr Alignment topCenter() { return {0, -1}; }
  static constexpr Alignment topEnd() { return {1, -1}; }
  static constexpr Alignment centerStart() { return {-1, 0}; }
  static constexpr Alignment center() { return {0, 0}; }
  static constexpr Alignment centerEnd() { return {1, 0}; }
  static constexpr Alignment bottomStart() { return {-1, 1}; }
  static constexpr Alignment bottomCenter() { return {0, 1}; }
  static constexpr Alignment bottomEnd() { return {1, 1}; }

  // Where a child of `child` size sits inside `parent` size.
  constexpr Offset inscribe(Size parent, Size child, TextDirection d) const {
    float physicalX = d == TextDirection::LeftToRight ? x : -x;
    return {(parent.width - child.width) * (physicalX + 1) / 2,
            (parent.height - child.height) * (y + 1) / 2};
  }

  friend constexpr bool operator==(Alignment, Alignment) = default;
};

// The constraints a parent gives a child at layout: the child picks a size within them.
struct BoxConstraints {
  float minWidth = 0;
  float maxWidth = kInfinity;
  float minHeight = 0;
  float maxHeight = kInfinity;

  static constexpr BoxConstraints tight(Size s) { return {s.width, s.width, s.height, s.height}; }
  static constexpr BoxConstraints loose(Size s) { return {0, s.width, 0, s.height}; }

  constexpr bool hasBoundedWidth() const { return maxWidth < kInfinity; }
  constexpr bool hasBoundedHeight() const { return maxHeight < kInfinity; }
  constexpr bool isTight() const { return minWidth >= maxWidth && minHeight >= maxHeight; }
  constexpr Size biggest() const { return {maxWidth, maxHeight}; }
  constexpr Size smallest() const { return {minWidth, minHeight}; }

  constexpr float constrainWidth(float w) const { return std::clamp(w, minWidth, maxWidth); }
  constexpr float constrainHeight(float h) const { return std::clamp(h, minHeight, maxHeight); }
  constexpr Size constrain(Size s) const {
    return {constrainWidth(s.width), constrainHeight(s.height)};
  }
  constexpr BoxConstraints loosen() const { return {0, maxWidth, 0, maxHeight}; }
  // Shrinks the constraints by the insets (never below zero).
  constexpr BoxConstraints deflate(SideInsets in) const {
    float h = in.horizontal(), v = in.vertical();
    float minW = std::max(0.0f, minWidth - h), minH = std::max(0.0f, minHeight - v);
    return {minW, std::max(minW, maxWidth - h), minH, std::max(minH, maxHeight - v)};
  }
  // These constraints, kept inside `outer` as far as possible.
  constexpr BoxConstraints enforce(const BoxConstraints& outer) const {
    return {std::clamp(minWidth, outer.minWidth, outer.maxWidth),
            std::clamp(maxWidth, outer.minWidth, outer.maxWidth),
            std::clamp(minHeight, outer.minHeight, outer.maxHeight),
            std::clamp(maxHeight, outer.minHeight, outer.maxHeight)};
  }

  friend constexpr bool operator==(const BoxConstraints&, const BoxConstraints&) = default;
};

// A colour as 0xAARRGGBB (straight, not premultiplied alpha).
struct Color {
  uint32_t argb = 0;

  static constexpr Color fromArgb(uint32_t v) { return {v}; }
  static constexpr Color fromRgb(uint32_t rgb) { return {0xFF000000u | rgb}; }
  constexpr uint8_t alpha() const { return static_cast<uint8_t>(argb >> 24); }
  constexpr uint8_t red() const { return static_cast<uint8_t>(argb >> 16); }
  constexpr uint8_t green() const { return static_cast<uint8_t>(argb >> 8); }
  constexpr uint8_t blue() const { return static_cast<uint8_t>(argb); }
  constexpr Color withAlpha(uint8_t a) const {
    return {(argb & 0x00FFFFFFu) | (static_cast<uint32_t>(a) << 24)};
  }
  constexpr bool isTransparent() const { return alpha() == 0; }

  friend constexpr bool operator==(Color, Color) = default;
};

}  // namespace tovela::ui
