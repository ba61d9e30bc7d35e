// The scheme registry of Windows and the shell's "open" verb.
#include <windows.h>
// windows.h first: the headers below need its types.
#include <shellapi.h>
#include <shlwapi.h>

#include <string>

#include "link_check.h"

namespace tovela::plugins {

namespace {

std::wstring toUtf16(const std::string& text) {
  if (text.empty()) return {};
  const int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                       static_cast<int>(text.size()), nullptr, 0);
  if (size <= 0) return {};
  std::wstring result(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                      result.data(), size);
  return result;
}

}  // namespace

bool systemHandlesScheme(const std::string& scheme) {
  const std::wstring name = toUtf16(scheme);
  if (name.empty()) return false;
  // A URL protocol registered under HKEY_CLASSES_ROOT\<scheme>.
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, name.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
    const bool isProtocol =
        RegQueryValueExW(key, L"URL Protocol", nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    RegCloseKey(key);
    if (isProtocol) return true;
  }
  // Or an association the shell knows for the protocol (per-user defaults).
  DWORD size = 0;
  const HRESULT found = AssocQueryStringW(ASSOCF_IS_PROTOCOL, ASSOCSTR_COMMAND, name.c_str(),
                                          L"open", nullptr, &size);
  return (found == S_OK || found == S_FALSE) && size > 0;
}

bool openWithSystem(const std::string& link) {
  const std::wstring wide = toUtf16(link);
  if (wide.empty()) return false;
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  return result > 32;
}

}  // namespace tovela::plugins
