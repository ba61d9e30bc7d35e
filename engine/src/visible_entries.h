// What a frame shows, for the engine's test switch (semantics_writer.h): the texts and
// controls with their rectangles in physical pixels, clipped to what is visible. A list that
// describes itself (it has semantic entries) gives those; any other list gives the texts and
// images it draws. Worked out from the whole list, whatever part of the frame was repainted.
// UI thread.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "display_list.h"

namespace tovela::engine {

class TextSystem;

struct VisibleEntry {
  int role = TOVELA_ROLE_TEXT;
  std::string label;
  RECT rect{};
  bool enabled = true;
  bool focused = false;
};

// `width` x `height` is the view in physical pixels, `scale` the list's logical-to-physical
// factor.
std::vector<VisibleEntry> visibleEntries(const DisplayList& list, TextSystem& text, int width,
                                         int height, float scale);

}  // namespace tovela::engine
