// Conversions between UTF-8 and UTF-16 for the Win32 calls.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tovela::engine {

// Nothing when `text` is not valid UTF-8.
std::optional<std::wstring> utf8ToWide(std::string_view text);
// Ill-formed UTF-16 (a lone surrogate) gives an empty text.
std::string wideToUtf8(std::wstring_view text);

}  // namespace tovela::engine
