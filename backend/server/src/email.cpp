/*
 * Folds the case of an email address code point by code point, and checks an address's basic shape
 * without looking up its domain.
 */
#include "email.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace tovela::backend {

std::string foldEmailCase(std::string_view email) {
  std::string out;
  out.reserve(email.size());
  const auto* bytes = reinterpret_cast<const uint8_t*>(email.data());
  const auto length = static_cast<int32_t>(email.size());
  for (int32_t i = 0; i < length;) {
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) c = 0xFFFD;  // not reached for parsed JSON text
    uint8_t encoded[U8_MAX_LENGTH];
    int32_t n = 0;
    U8_APPEND_UNSAFE(encoded, n, u_foldCase(c, U_FOLD_CASE_DEFAULT));
    out.append(reinterpret_cast<const char*>(encoded), static_cast<size_t>(n));
  }
  return out;
}

bool isValidEmail(std::string_view email) {
  if (email.empty() || email.size() > 254) return false;
  for (char c : email) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7f) return false;
  }
  const size_t at = email.find('@');
  if (at == std::string_view::npos || at == 0 || email.find('@', at + 1) != std::string_view::npos)
    return false;
  const std::string_view domain = email.substr(at + 1);
  return !domain.empty() && domain.find('.') != std::string_view::npos && domain.front() != '.' &&
         domain.back() != '.';
}

}  // namespace tovela::backend
