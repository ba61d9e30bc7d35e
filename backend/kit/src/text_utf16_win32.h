// UTF-8 and UTF-16 conversion for the kit's Windows code.
#ifndef TOVELA_BACKEND_KIT_TEXT_UTF16_WIN32_H_
#define TOVELA_BACKEND_KIT_TEXT_UTF16_WIN32_H_

#include <windows.h>

#include <string>

namespace tovela::backend_kit {

// Calls the converter twice: first with no buffer, to learn the length in UTF-16 code units, then
// to fill a string of exactly that size. Empty input returns early.
inline std::wstring toUtf16(const std::string& text) {
  if (text.empty()) return {};
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring result(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size);
  return result;
}

// Mirrors toUtf16: the first call sizes the UTF-8 result in bytes and the second fills it, so L"é"
// gives 2 bytes.
inline std::string toUtf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string result(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size,
                      nullptr, nullptr);
  return result;
}

}  // namespace tovela::backend_kit

#endif  // TOVELA_BACKEND_KIT_TEXT_UTF16_WIN32_H_
