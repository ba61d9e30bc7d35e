/*
 * Blends 8-bit ARGB colors. lerpColor interpolates each channel and returns the endpoints
 * unchanged outside 0 to 1. compositeOver applies source-over alpha compositing and yields a
 * non-premultiplied result.
 */
#include "tovela/controls/color_math.h"

#include <cmath>
#include <cstdint>

namespace tovela::controls {
namespace {
// Rounds to nearest, so a=0, b=255, t=0.5 gives 127.5, which becomes 128.
uint32_t mix(uint8_t a, uint8_t b, float t) {
  return static_cast<uint32_t>(std::lround(a + (b - a) * t));
}
}  // namespace

ui::Color lerpColor(ui::Color a, ui::Color b, float t) {
  if (t <= 0) return a;
  if (t >= 1) return b;
  // A transparent endpoint is replaced by the other color at alpha 0. Only the alpha then changes
  // along the way, and the RGB does not drift toward the transparent color's channels.
  if (a.isTransparent()) a = b.withAlpha(0);
  if (b.isTransparent()) b = a.withAlpha(0);
  return ui::Color::fromArgb(mix(a.alpha(), b.alpha(), t) << 24 | mix(a.red(), b.red(), t) << 16 |
                             mix(a.green(), b.green(), t) << 8 | mix(a.blue(), b.blue(), t));
}

ui::Color compositeOver(ui::Color over, ui::Color under) {
  const float ao = over.alpha() / 255.0f, au = under.alpha() / 255.0f;
  const float a = ao + au * (1 - ao);
  // Both inputs fully transparent gives a zero result alpha; returning early avoids dividing by
  // zero in channel.
  if (a <= 0) return ui::Color::fromArgb(0);
  const auto channel = [&](uint8_t o, uint8_t u) {
    return static_cast<uint32_t>(std::lround((o * ao + u * au * (1 - ao)) / a));
  };
  return ui::Color::fromArgb(
      static_cast<uint32_t>(std::lround(a * 255)) << 24 | channel(over.red(), under.red()) << 16 |
      channel(over.green(), under.green()) << 8 | channel(over.blue(), under.blue()));
}

}  // namespace tovela::controls
