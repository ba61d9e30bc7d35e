/*
 * Converts a command's logical font and size into a physical FontKey and measures text through
 * TextSystem::shape. Results come back in logical pixels, because each physical metric is divided
 * by the scale. It also places a shaped run inside its line box, using the same scale.
 */
#include "text_layout.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "utf.h"

namespace tovela::engine {

FontKey physicalFont(const TovelaFont& font, float scale) {
  FontKey key;
  std::optional<std::wstring> family =
      utf8ToWide(font.family && *font.family ? font.family : "Vazirmatn");
  key.family = family ? *family : L"Vazirmatn";
  // For example, size 14 at scale 1.25 gives 17.5, which rounds to 18; tiny sizes are held at 1
  // pixel.
  key.pixelSize = std::max(1, static_cast<int>(std::lround(font.size * scale)));
  key.weight = font.weight > 0 ? font.weight : 400;
  key.italic = font.italic != 0;
  return key;
}

bool measureText(TextSystem& text, const TovelaFont& font, std::string_view utf8, bool rightToLeft,
                 float scale, TovelaTextMetrics& metrics) {
  metrics = TovelaTextMetrics{};
  const ShapedRun* run = text.shape(physicalFont(font, scale), utf8, rightToLeft);
  if (!run) return false;
  // A run shaped at 18 px for scale 1.25 and 100 px wide measures 80 logical pixels.
  metrics.width = static_cast<float>(run->width) / scale;
  metrics.ascent = static_cast<float>(run->ascent) / scale;
  metrics.descent = static_cast<float>(run->descent) / scale;
  metrics.height = static_cast<float>(run->height) / scale;
  return true;
}

POINT textOrigin(const ShapedRun& run, const TovelaRect& line, float scale, bool rightToLeft) {
  const float left = line.x * scale, top = line.y * scale;
  const float width = line.width * scale, height = line.height * scale;
  LONG x = std::lround(left);
  // For right-to-left text, the run ends at the box's right edge. With x 10, width 100 and scale
  // 1.5, x is lround(165) minus the run width.
  if (rightToLeft && width > 0) x = std::lround(left + width) - run.width;
  LONG y = std::lround(top);
  // Extra height is split evenly: a 30 px box holding a 24 px run moves y down by 3. A shorter box
  // keeps y at its top.
  if (height > static_cast<float>(run.height)) {
    y += static_cast<LONG>((height - static_cast<float>(run.height)) / 2);
  }
  return POINT{x, y};
}

}  // namespace tovela::engine
