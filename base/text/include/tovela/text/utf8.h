// UTF-8: the one encoder and the one decoder of the code base, used by everything that
// builds text from code points or reads text from bytes (text editing, icon glyphs, the
// HTTP client's character sets, the channel codec). Header only, no dependencies: every
// layer may use it.
//
// Decoding follows one replacement rule everywhere: an ill-formed sequence becomes one
// U+FFFD per maximal subpart, the longest start of a well-formed sequence that is there
// (or else the one byte). That is Unicode's recommended practice and what the WHATWG
// Encoding Standard does, so "E2 82" cut short is one replacement character, while a
// stray continuation byte or a byte that never starts a sequence (C0, C1, F5 to FF) is
// one each.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tovela::text {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Appends the UTF-8 form of `cp`, a valid code point (not a surrogate, at most U+10FFFF).
inline void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

struct DecodedCodePoint {
  char32_t codePoint;  // U+FFFD for an ill-formed sequence
  std::size_t length;  // bytes it covers, at least 1
  bool wellFormed;
};

// Decodes the code point that starts at `offset`, which lies inside `text`.
inline DecodedCodePoint decodeUtf8(std::string_view text, std::size_t offset) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[offset + k]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {lead, 1, true};
  // The second byte's range excludes overlong forms (after E0, F0), surrogates (after ED)
  // and values above U+10FFFF (after F4); later bytes are any continuation byte.
  std::size_t length = 0;
  char32_t cp = 0;
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, cp = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, cp = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {kReplacementCharacter, 1, false};
  }
  for (std::size_t k = 1; k < length; ++k) {
    if (offset + k >= text.size() || byte(k) < low || byte(k) > high) {
      return {kReplacementCharacter, k, false};
    }
    cp = (cp << 6) | (byte(k) & 0x3F);
    low = 0x80, high = 0xBF;
  }
  return {cp, length, true};
}

// True when `text` is well-formed UTF-8.
inline bool isValidUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const DecodedCodePoint decoded = decodeUtf8(text, i);
    if (!decoded.wellFormed) return false;
    i += decoded.length;
  }
  return true;
}

// `bytes` as well-formed UTF-8, each ill-formed sequence replaced by the rule above.
inline std::string toValidUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const DecodedCodePoint decoded = decodeUtf8(bytes, i);
    if (decoded.wellFormed) {
      out.append(bytes, i, decoded.length);
    } else {
      appendUtf8(out, kReplacementCharacter);
    }
    i += decoded.length;
  }
  return out;
}

}  // namespace tovela::text
