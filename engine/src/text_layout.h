// How text commands meet the text system: the physical font of a command, the measurement of
// a run in logical pixels, and where a shaped run lands inside its line box. UI thread.
#pragma once

#include <windows.h>

#include <string_view>

#include "text_system.h"
#include "tovela_app_interface.h"

namespace tovela::engine {

// Glyphs may reach sideways beyond their line box by up to this share of the font size
// (as the app interface tells senders that count damage).
inline constexpr float kGlyphOverhangPerEm = 0.25f;

FontKey physicalFont(const TovelaFont& font, float scale);

// Measures `utf8` as a text command draws it at `scale`; false (and zero metrics) when it is
// not valid UTF-8.
bool measureText(TextSystem& text, const TovelaFont& font, std::string_view utf8, bool rightToLeft,
                 float scale, TovelaTextMetrics& metrics);

// The top left corner of `run` drawn for a line box `line` (logical pixels) at `scale`: at the
// box's start edge (its right edge for right-to-left text), centred vertically in a taller box.
POINT textOrigin(const ShapedRun& run, const TovelaRect& line, float scale, bool rightToLeft);

}  // namespace tovela::engine
