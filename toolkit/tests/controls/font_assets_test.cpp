// Checks the shipped font files against what the controls draw with them.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tovela/controls/icons.h"

namespace tovela::controls {
namespace {

// A missing file reads as an empty string, and mappedCodePoints then throws std::out_of_range from
// its first be call.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads `bytes` bytes at offset `at` as one big-endian number. string::at throws when the read
// runs past the end, so a truncated font fails loudly. For example, bytes 0x01 0x02 read as
// 0x0102.
uint32_t be(const std::string& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v = v << 8 | static_cast<uint8_t>(b.at(at + i));
  return v;
}

// The code points a TrueType font maps, from its Unicode 'cmap' subtable (format 4 or 12).
std::set<char32_t> mappedCodePoints(const std::string& font) {
  std::set<char32_t> mapped;
  // The table count sits at byte 4 of the header, and the 16-byte table records follow from byte
  // 12. Each record has its tag first and its offset 8 bytes in.
  const uint32_t tables = be(font, 4, 2);
  std::optional<uint32_t> cmap;
  for (uint32_t i = 0; i < tables; ++i) {
    const size_t record = 12 + 16 * i;
    if (font.compare(record, 4, "cmap") == 0) cmap = be(font, record + 8, 4);
  }
  if (!cmap) return mapped;
  // Every encoding subtable is read, whatever its platform. Each 8-byte record from cmap + 4 holds
  // the subtable's offset 4 bytes in, relative to the cmap table.
  const uint32_t subtables = be(font, *cmap + 2, 2);
  for (uint32_t i = 0; i < subtables; ++i) {
    const size_t sub = *cmap + be(font, *cmap + 4 + 8 * i + 4, 4);
    const uint32_t format = be(font, sub, 2);
    if (format == 12) {
      // Format 12 lists 12-byte groups from byte 16 of the subtable, each a start code and an end
      // code, both included.
      const uint32_t groups = be(font, sub + 12, 4);
      for (uint32_t g = 0; g < groups; ++g) {
        const size_t at = sub + 16 + 12 * g;
        for (uint32_t cp = be(font, at, 4); cp <= be(font, at + 4, 4); ++cp) mapped.insert(cp);
      }
    } else if (format == 4) {
      // Format 4 stores twice the segment count. The start codes follow the end codes after a
      // 2-byte pad, and a segment starting at 0xFFFF closes the list, so it is skipped.
      const uint32_t segments = be(font, sub + 6, 2) / 2;
      const size_t ends = sub + 14, starts = ends + 2 * segments + 2;
      for (uint32_t s = 0; s < segments; ++s) {
        const uint32_t end = be(font, ends + 2 * s, 2), start = be(font, starts + 2 * s, 2);
        if (start == 0xFFFF) continue;
        for (uint32_t cp = start; cp <= end; ++cp) mapped.insert(cp);  // glyph ids not checked
      }
    }
  }
  return mapped;
}

// The directory comes from the TOVELA_TEST_FONTS_DIR macro.
std::string fontPath(const char* file) {
  return std::string(TOVELA_TEST_FONTS_DIR) + "/" + file;
}

TEST(FontAssets, EveryStandardIconIsInItsIconFont) {
  const auto filled = mappedCodePoints(readFile(fontPath("MaterialIcons-Regular.ttf")));
  const auto outlined = mappedCodePoints(readFile(fontPath("MaterialIconsOutlined-Regular.ttf")));
  // A floor on the mapped count, so a parse that finds nothing cannot pass the per-icon checks by
  // default.
  ASSERT_GT(filled.size(), 1000u);
  ASSERT_GT(outlined.size(), 1000u);
  for (const IconData& icon : kStandardIcons) {
    // An icon whose family is not the outlined one is looked up in the filled font.
    const bool isOutlined = std::string(icon.fontFamily) == kOutlinedIconFontFamily;
    EXPECT_TRUE((isOutlined ? outlined : filled).count(icon.codePoint))
        << std::hex << "U+" << static_cast<uint32_t>(icon.codePoint) << " in " << icon.fontFamily;
  }
}

TEST(FontAssets, TheUiFontCoversPersianLettersAndMarksInEveryWeight) {
  // Persian letter forms, the zero-width non-joiner, fathatan and the Arabic comma.
  const char32_t needed[] = {0x06CC, 0x06A9, 0x067E, 0x0686, 0x06AF, 0x0698,
                             0x200C, 0x064B, 0x060C, 'A',    'z',    '@'};
  // Each of the five weight files must map every needed code point on its own.
  for (const char* weight : {"Regular", "Medium", "SemiBold", "Bold", "ExtraBold"}) {
    const auto mapped =
        mappedCodePoints(readFile(fontPath((std::string("Vazirmatn-") + weight + ".ttf").c_str())));
    for (char32_t cp : needed) {
      EXPECT_TRUE(mapped.count(cp))
          << std::hex << "U+" << static_cast<uint32_t>(cp) << " in " << weight;
    }
  }
}

}  // namespace
}  // namespace tovela::controls
