/*
 * Tracks which regions of the screen need repainting and how far each drawing command can paint.
 * Damage::add keeps a list of rectangles in which none contains another, and collapses the list to
 * one bounding rectangle once it grows past kMaxRects. inkBounds gives the area a command may
 * touch, widened beyond its nominal rectangle for stroke width, shadow spread and blur, and glyph
 * overhang, so that a damage region covering it covers all of its pixels.
 */
#include "tovela/ui/display_list.h"

#include <algorithm>

#include "overloaded.h"

namespace tovela::ui {

namespace {

// Glyphs may reach sideways beyond their advances (overhanging letters, joining tails); the
// room allowed for that, as a share of the font size. The line box holds them vertically.
constexpr float kGlyphOverhangPerEm = 0.25f;

}  // namespace

// A rectangle inside one already held is dropped, and held ones inside the new rectangle are
// removed, so no entry contains another. For example, with [0,0,10,10] held, adding [2,2,3,3] does
// nothing, and adding [0,0,20,20] replaces it. Once all is set, every call returns at once.
void Damage::add(const Rect& rect) {
  if (all || rect.isEmpty()) return;
  for (const Rect& held : rects) {
    if (held.containsRect(rect)) return;
  }
  std::erase_if(rects, [&](const Rect& held) { return rect.containsRect(held); });
  rects.push_back(rect);
  // Past kMaxRects, every entry is merged into one bounding rectangle; this keeps the count
  // bounded at the cost of repainting more area.
  if (rects.size() > kMaxRects) {
    Rect bounds;
    for (const Rect& held : rects) bounds = bounds.united(held);
    rects.assign(1, bounds);
  }
}

Rect inkBounds(const DisplayCommand& command) {
  return std::visit(
      Overloaded{
          [](const FillRect& c) { return c.rect; },
          [](const StrokeRect& c) { return c.rect.inflated(c.strokeWidth / 2); },
          [](const FillRoundedRect& c) { return c.rect; },
          [](const StrokeRoundedRect& c) { return c.rect.inflated(c.strokeWidth / 2); },
          [](const FillGradient& c) { return c.rect; },
          [](const DrawShadow& c) {
            // The shadow is moved by its offset and then grown by its spread plus twice the blur
            // radius.
            return c.rect.translated(c.offset).inflated(c.spread + 2 * c.blurRadius);
          },
          [](const PushClip&) { return Rect{}; },
          [](const PopClip&) { return Rect{}; },
          [](const DrawImage& c) { return c.rect; },
          [](const DrawText& c) {
            // Example: a 16-unit font gives an overhang of 4, widening the text rectangle by 4 on
            // each side; vertically it keeps origin.y and height.
            const float overhang = c.fontSize * kGlyphOverhangPerEm;
            return Rect{c.origin.x - overhang, c.origin.y, c.width + 2 * overhang, c.height};
          },
          [](const StrokeArc& c) {
            // The circle's bounding square is used whatever the arc's angles, grown by half the
            // stroke width.
            return Rect{c.center.x - c.radius, c.center.y - c.radius, 2 * c.radius, 2 * c.radius}
                .inflated(c.strokeWidth / 2);
          },
      },
      command);
}

}  // namespace tovela::ui
