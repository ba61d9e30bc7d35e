/*
 * Converts between UTF-8 and UTF-16 in two Win32 calls each: the first, with no buffer, asks for
 * the length, and the second fills a string of that size. Both calls treat ill-formed input as an
 * error instead of replacing it, so invalid UTF-8 gives nothing and invalid UTF-16 an empty
 * string.
 */
#include "utf.h"

#include <windows.h>

namespace tovela::engine {

std::optional<std::wstring> utf8ToWide(std::string_view text) {
  // Empty input returns early because a zero length makes the sizing call fail, which would be
  // read as invalid text.
  if (text.empty()) return std::wstring();
  const int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                       static_cast<int>(text.size()), nullptr, 0);
  if (size <= 0) return std::nullopt;
  std::wstring wide(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                      wide.data(), size);
  return wide;
}

std::string wideToUtf8(std::wstring_view text) {
  if (text.empty()) return std::string();
  const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(),
                                       static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  if (size <= 0) return std::string();
  std::string utf8(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                      utf8.data(), size, nullptr, nullptr);
  return utf8;
}

}  // namespace tovela::engine
