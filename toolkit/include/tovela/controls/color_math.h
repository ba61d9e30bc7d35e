// Colour blending for animations and overlays. Plain functions; any thread.
#pragma once

#include "tovela/ui/geometry.h"

namespace tovela::controls {

// The colour `t` (0..1) of the way from `a` to `b`. A fully transparent end takes the other
// end's hue, so fading in from "no fill" does not pass through a dark shade.
ui::Color lerpColor(ui::Color a, ui::Color b, float t);

// `over` drawn on top of `under` (both straight alpha).
ui::Color compositeOver(ui::Color over, ui::Color under);

}  // namespace tovela::controls
