/*
 * Lists what a frame shows by walking its display list once while keeping a stack of pixel clip
 * rectangles. When any command is a semantic entry, only those entries are kept; otherwise each
 * image and text run is kept, a text placed by shaping it as it is drawn. Every kept rectangle is
 * cut to the clip in force.
 */
#include "visible_entries.h"

#include <algorithm>

#include "pixel_geometry.h"
#include "text_layout.h"

namespace tovela::engine {
namespace {

// A command with no text gives an empty label.
std::string labelOf(const TovelaDrawCommand& c) {
  return c.text ? std::string(c.text, c.text_length) : std::string();
}

// Calls `visit(command, area, clip)` for each command but the clips' own, with its pixel
// rectangle and the clip in force around it.
template <typename Visit>
void walkClipped(const DisplayList& list, const RECT& view, float scale, Visit&& visit) {
  // The view is the outermost clip; each push narrows the current one, and an extra pop never
  // removes the view.
  std::vector<RECT> clips{view};
  for (const TovelaDrawCommand& c : list.commands()) {
    const RECT area = pixelBounds(c.rect, scale);
    if (c.op == TOVELA_DRAW_PUSH_CLIP) {
      clips.push_back(intersection(clips.back(), area));
    } else if (c.op == TOVELA_DRAW_POP_CLIP) {
      if (clips.size() > 1) clips.pop_back();
    } else {
      visit(c, area, clips.back());
    }
  }
}

std::vector<VisibleEntry> describedEntries(const DisplayList& list, const RECT& view, float scale) {
  std::vector<VisibleEntry> entries;
  walkClipped(
      list, view, scale, [&](const TovelaDrawCommand& c, const RECT& area, const RECT& clip) {
        // An entry wholly clipped away is left out.
        if (c.op == TOVELA_DRAW_SEMANTICS && intersects(area, clip)) {
          entries.push_back(
              {c.role, labelOf(c), intersection(area, clip), c.enabled != 0, c.focused != 0});
        }
      });
  return entries;
}

std::vector<VisibleEntry> drawnEntries(const DisplayList& list, TextSystem& text, const RECT& view,
                                       float scale) {
  std::vector<VisibleEntry> entries;
  walkClipped(
      list, view, scale, [&](const TovelaDrawCommand& c, const RECT& area, const RECT& clip) {
        if (c.op == TOVELA_DRAW_IMAGE && intersects(area, clip)) {
          entries.push_back({TOVELA_ROLE_IMAGE, "", intersection(area, clip)});
        }
        // A text with an empty rectangle is not skipped by the clip test below: it is shaped and
        // judged by its shaped box instead.
        if (c.op != TOVELA_DRAW_TEXT || c.text_length == 0) return;
        // Most runs of a long list lie outside the clip: skip them before shaping.
        if (area.right > area.left && area.bottom > area.top && !intersects(area, clip)) return;
        const bool rtl = c.direction == TOVELA_TEXT_RTL;
        const ShapedRun* run =
            text.shape(physicalFont(c.font, scale), std::string_view(c.text, c.text_length), rtl);
        if (!run) return;
        const POINT origin = textOrigin(*run, c.rect, scale, rtl);
        // The kept rectangle is the shaped run's box at its drawn origin, not the command's
        // rectangle.
        const RECT box{origin.x, origin.y, origin.x + run->width, origin.y + run->height};
        if (intersects(box, clip))
          entries.push_back({TOVELA_ROLE_TEXT, labelOf(c), intersection(box, clip)});
      });
  return entries;
}

}  // namespace

std::vector<VisibleEntry> visibleEntries(const DisplayList& list, TextSystem& text, int width,
                                         int height, float scale) {
  const RECT view{0, 0, width, height};
  // A single semantic command switches the whole list to described entries.
  const bool described =
      std::any_of(list.commands().begin(), list.commands().end(),
                  [](const TovelaDrawCommand& c) { return c.op == TOVELA_DRAW_SEMANTICS; });
  return described ? describedEntries(list, view, scale) : drawnEntries(list, text, view, scale);
}

}  // namespace tovela::engine
