#include "tovela/testing/headless_platform.h"

namespace tovela::testing {

ui::TextMetrics HeadlessTextMeasurer::measure(std::string_view text, const ui::TextStyle& style,
                                              ui::TextDirection) {
  ++calls_;
  std::size_t codePoints = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) != 0x80) ++codePoints;  // count lead bytes, not continuation bytes
  }
  return {static_cast<float>(codePoints) * kAdvancePerEm * style.fontSize,
          kLineHeightPerEm * style.fontSize, kAscentPerEm * style.fontSize};
}

}  // namespace tovela::testing
