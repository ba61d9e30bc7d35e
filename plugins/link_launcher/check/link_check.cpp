#include "link_check.h"

#include <cctype>

namespace tovela::plugins {

std::optional<std::string> absoluteUriScheme(const std::string& link) {
  const auto colon = link.find(':');
  if (colon == std::string::npos || colon == 0) return std::nullopt;
  std::string scheme;
  for (size_t i = 0; i < colon; ++i) {
    const unsigned char c = static_cast<unsigned char>(link[i]);
    const bool allowed =
        std::isalpha(c) || (i > 0 && (std::isdigit(c) || c == '+' || c == '-' || c == '.'));
    // c > 127 also rejects bytes that a locale's isalpha might count as letters.
    if (!allowed || c > 127) return std::nullopt;
    scheme += static_cast<char>(std::tolower(c));
  }
  const std::string rest = link.substr(colon + 1);
  if (rest.empty()) return std::nullopt;
  // -1 means outside an escape; otherwise it counts hex digits after '%', so "%2" at the end
  // leaves 1 and fails.
  int percentDigits = -1;
  for (unsigned char c : rest) {
    if (percentDigits >= 0) {
      if (!std::isxdigit(c)) return std::nullopt;
      if (++percentDigits == 2) percentDigits = -1;
      continue;
    }
    if (c == '%') {
      percentDigits = 0;
      continue;
    }
    // Bytes above 127 are UTF-8 of an IRI, which the system's handlers accept.
    if (c <= 32 || c == 127 || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' ||
        c == '`' || c == '{' || c == '|' || c == '}') {
      return std::nullopt;
    }
  }
  if (percentDigits >= 0) return std::nullopt;
  if (rest.rfind("//", 0) == 0) {
    const auto end = rest.find_first_of("/?#", 2);
    std::string authority = rest.substr(2, end == std::string::npos ? end : end - 2);
    const auto at = authority.rfind('@');
    // Userinfo ends at the last '@', so "user@host:8443" leaves "host:8443", and a bare ":8443"
    // fails.
    if (at != std::string::npos) authority.erase(0, at + 1);
    if (authority.empty() || authority.front() == ':') return std::nullopt;
  }
  return scheme;
}

}  // namespace tovela::plugins
