/*
 * Checks the UTF-8 helpers against fixed byte strings. One table checks the replacement rule
 * through toValidUtf8 and isValidUtf8; the other round-trips code points at each length boundary
 * through appendUtf8 and decodeUtf8.
 */
#include "tovela/text/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace tovela::text {
namespace {

// The replacement character as toValidUtf8 writes it, compared byte for byte.
const std::string kFffd = "\xEF\xBF\xBD";

std::string replacements(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += kFffd;
  return out;
}

TEST(Utf8Test, IllFormedSequencesBecomeOneReplacementPerMaximalSubpart) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string text;
  };
  // Each expected text has one replacement per maximal subpart. "\xE2\x82z" keeps E2 82 together,
  // so there is one before z. "\xE0\x80\xAF" fails at 80, below A0 after E0, so all three bytes
  // are replaced one by one.
  const Case cases[] = {
      {"empty", "", ""},
      {"ascii", "abc", "abc"},
      {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
       "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"the edges of the ranges", "\xED\x9F\xBF\xEE\x80\x80\xF4\x8F\xBF\xBF",
       "\xED\x9F\xBF\xEE\x80\x80\xF4\x8F\xBF\xBF"},
      {"two bytes cut short at the end", "a\xC3", "a" + kFffd},
      {"two bytes cut short by ascii", "\xC3(", kFffd + "("},
      {"three bytes cut short", "\xE2\x82z", kFffd + "z"},
      {"four bytes cut short at the end", "b\xF0\x9F\x98", "b" + kFffd},
      {"a lead cut short by another lead", "\xE2\xE2\x82\xAC", kFffd + "\xE2\x82\xAC"},
      {"stray continuation bytes", "\x80\xBF", replacements(2)},
      {"overlong two bytes", "\xC0\xAF", replacements(2)},
      {"overlong three bytes", "\xE0\x80\xAF", replacements(3)},
      {"overlong four bytes", "\xF0\x8F\xBF\xBF", replacements(4)},
      {"a surrogate", "\xED\xA0\x80", replacements(3)},
      {"above U+10FFFF", "\xF4\x90\x80\x80", replacements(4)},
      {"bytes that never start a sequence", "\xF5\x80\xFE\xFF", replacements(4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(toValidUtf8(c.bytes), c.text);
    // Bytes are valid exactly when toValidUtf8 leaves them unchanged, so one expectation checks
    // both functions.
    EXPECT_EQ(isValidUtf8(c.bytes), c.bytes == c.text);
  }
}

TEST(Utf8Test, EveryLengthDecodesWhatItEncodes) {
  // The list takes the first and last code point of each length and the values just outside the
  // surrogate range.
  for (char32_t cp : {U'\0', U'\x7F', U'\x80', U'\x7FF', U'\x800', U'\xD7FF', U'\xE000', U'\xFFFF',
                      U'\x10000', U'\x10FFFF'}) {
    std::string bytes;
    appendUtf8(bytes, cp);
    const DecodedCodePoint decoded = decodeUtf8(bytes, 0);
    EXPECT_TRUE(decoded.wellFormed) << static_cast<unsigned>(cp);
    EXPECT_EQ(decoded.codePoint, cp);
    EXPECT_EQ(decoded.length, bytes.size());
  }
}

}  // namespace
}  // namespace tovela::text
