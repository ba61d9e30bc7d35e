/*
 * Gives tests text measurement that needs no font engine. Each code point gets a fixed advance per
 * em, scaled by font size. An Arabic letter followed by an Arabic letter it joins gets a narrower
 * advance. measure sums the advances. caretOffsets returns running sums starting at 0, one more
 * entry than there are code points. Both calls increment calls_, and both ignore the text
 * direction.
 */
#include "tovela/testing/headless_platform.h"

#include <algorithm>
#include <iterator>

#include "tovela/text/utf8.h"

namespace tovela::testing {
namespace {

bool isArabicLetter(char32_t cp) {
  return (cp >= 0x0620 && cp <= 0x064A) || (cp >= 0x066E && cp <= 0x06D3);
}

// Letters that join the letter before them but never the one after (alef, dal, reh, waw and
// their kin), and hamza, which joins neither.
bool joinsTheNextLetter(char32_t cp) {
  static constexpr char32_t kNotJoiningForward[] = {0x0621, 0x0622, 0x0623, 0x0624, 0x0625,
                                                    0x0627, 0x0629, 0x062F, 0x0630, 0x0631,
                                                    0x0632, 0x0648, 0x0698};
  // A letter joins forward only if it is Arabic and not in the table above.
  return isArabicLetter(cp) &&
         std::find(std::begin(kNotJoiningForward), std::end(kNotJoiningForward), cp) ==
             std::end(kNotJoiningForward);
}

// The advance of each code point of `text`, in font sizes.
std::vector<float> advances(std::string_view text) {
  std::vector<char32_t> codePoints;
  // decodeUtf8 returns the code point and the number of bytes it used, so i moves from one code
  // point to the next.
  for (std::size_t i = 0; i < text.size();) {
    const text::DecodedCodePoint decoded = text::decodeUtf8(text, i);
    codePoints.push_back(decoded.codePoint);
    i += decoded.length;
  }
  std::vector<float> result;
  result.reserve(codePoints.size());
  for (std::size_t i = 0; i < codePoints.size(); ++i) {
    // The last code point never joins, because nothing follows it. Two joining letters in a row
    // give one joined advance and then one normal advance.
    const bool joined = joinsTheNextLetter(codePoints[i]) && i + 1 < codePoints.size() &&
                        isArabicLetter(codePoints[i + 1]);
    result.push_back(joined ? HeadlessTextMeasurer::kJoinedAdvancePerEm
                            : HeadlessTextMeasurer::kAdvancePerEm);
  }
  return result;
}

}  // namespace

ui::TextMetrics HeadlessTextMeasurer::measure(std::string_view text, const ui::TextStyle& style,
                                              ui::TextDirection) {
  ++calls_;
  float width = 0;
  for (float advance : advances(text)) width += advance * style.fontSize;
  // Height and ascent depend only on the font size, not on the text.
  return {width, kLineHeightPerEm * style.fontSize, kAscentPerEm * style.fontSize};
}

std::vector<float> HeadlessTextMeasurer::caretOffsets(std::string_view text,
                                                      const ui::TextStyle& style,
                                                      ui::TextDirection) {
  ++calls_;
  std::vector<float> offsets{0};
  // Example: three normal code points at fontSize 10 with advance a per em give 0, 10a, 20a, 30a.
  for (float advance : advances(text)) offsets.push_back(offsets.back() + advance * style.fontSize);
  return offsets;
}

}  // namespace tovela::testing
