/*
 * Trims and upper-cases typed text: trimmed strips from the front, then from the back, one
 * white-space unit per step until none is left, and each unit is one ASCII byte or one whole UTF-8
 * sequence from kUnicodeSpaces. For example, a leading U+00A0, a space, "Ab" and a tab lose the
 * 2-byte sequence, the space and the tab, leaving "Ab". upperCased changes bytes 'a' to 'z' only,
 * so the multi-byte sequences of other characters are left intact.
 */
#include "text_rules.h"

#include <array>
#include <cstddef>

namespace tovela::app {
namespace {

// The UTF-8 forms of the non-ASCII white space a person can type or paste.
constexpr std::array<std::string_view, 20> kUnicodeSpaces = {
    "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004",
    "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200A", "\u2028",
    "\u2029", "\u202F", "\u205F", "\u3000", "\uFEFF", "\u0085",
};

bool isAsciiSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The length of the white space that starts `text`, or 0.
std::size_t leadingSpaceLength(std::string_view text) {
  if (text.empty()) return 0;
  // An ASCII white-space byte is tested first and is always one byte long.
  if (isAsciiSpace(text.front())) return 1;
  for (std::string_view space : kUnicodeSpaces) {
    // Only a whole sequence matches, so a byte that merely begins some other multi-byte character
    // is never stripped.
    if (text.starts_with(space)) return space.size();
  }
  return 0;
}

std::size_t trailingSpaceLength(std::string_view text) {
  if (text.empty()) return 0;
  if (isAsciiSpace(text.back())) return 1;
  for (std::string_view space : kUnicodeSpaces) {
    if (text.ends_with(space)) return space.size();
  }
  return 0;
}

}  // namespace

std::string trimmed(std::string_view text) {
  while (std::size_t n = leadingSpaceLength(text)) text.remove_prefix(n);
  while (std::size_t n = trailingSpaceLength(text)) text.remove_suffix(n);
  return std::string(text);
}

std::string upperCased(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return result;
}

}  // namespace tovela::app
