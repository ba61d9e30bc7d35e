// The "ProductVersion" entry of a Windows version resource.
#include <windows.h>

#include <cwchar>
#include <stdexcept>
#include <vector>

#include "tovela/packages/installed_version.h"

namespace tovela::packages {

namespace {

// Converts in two passes: the first call measures the UTF-8 size and the second fills a string of
// exactly that size. The length is explicit, so no terminator is read or written.
std::string toUtf8(const wchar_t* text, size_t length) {
  if (length == 0) return {};
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  std::string result(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), result.data(), size, nullptr,
                      nullptr);
  return result;
}

// Looks up ProductVersion in one language/code-page table; for example 0x0409 with 1200 builds
// \StringFileInfo\040904b0\ProductVersion. A missing entry gives nullopt.
std::optional<std::string> queryString(std::vector<BYTE>& block, WORD language, WORD codePage) {
  wchar_t path[64];
  std::swprintf(path, 64, L"\\StringFileInfo\\%04x%04x\\ProductVersion", language, codePage);
  wchar_t* value = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(block.data(), path, reinterpret_cast<void**>(&value), &length) ||
      value == nullptr) {
    return std::nullopt;
  }
  // The length counts the terminating zero when there is one.
  size_t size = length;
  while (size > 0 && value[size - 1] == L'\0') --size;
  return toUtf8(value, size);
}

}  // namespace

std::optional<std::string> readProductVersion(const std::filesystem::path& executable) {
  DWORD ignored = 0;
  // A zero size becomes an exception, not nullopt, so callers can tell "no resource" from "no
  // ProductVersion entry".
  const DWORD size = GetFileVersionInfoSizeW(executable.c_str(), &ignored);
  if (size == 0) throw std::runtime_error(executable.string() + " has no version resource");
  std::vector<BYTE> block(size);
  if (!GetFileVersionInfoW(executable.c_str(), 0, size, block.data())) {
    throw std::runtime_error(executable.string() + " has no readable version resource");
  }
  struct Translation {
    WORD language;
    WORD codePage;
  };
  Translation* translations = nullptr;
  UINT bytes = 0;
  if (VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation",
                     reinterpret_cast<void**>(&translations), &bytes) &&
      translations != nullptr) {
    // The translation block is an array of language/code-page pairs; the first pair whose table
    // holds ProductVersion wins.
    for (UINT i = 0; i < bytes / sizeof(Translation); ++i) {
      if (auto found = queryString(block, translations[i].language, translations[i].codePage)) {
        return found;
      }
    }
  }
  // Resources without a translation table: the usual US English tables.
  for (WORD codePage : {WORD{1200}, WORD{1252}, WORD{0}}) {
    // Tries 0x0409 with code pages 1200, 1252 and 0 in that order, and returns nullopt when none
    // of them matches.
    if (auto found = queryString(block, 0x0409, codePage)) return found;
  }
  return std::nullopt;
}

std::filesystem::path runningExecutable() {
  // Starts at MAX_PATH and doubles while the returned length fills the whole buffer, because a
  // full buffer means the path was cut short.
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) throw std::runtime_error("the running executable cannot be found");
    if (length < buffer.size()) {
      buffer.resize(length);
      return std::filesystem::path(buffer);
    }
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace tovela::packages
