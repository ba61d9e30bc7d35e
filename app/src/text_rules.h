// Small text rules shared by the screens: trimming of typed input and the
// upper-casing of invite codes. Pure functions on UTF-8 text; any thread.
#pragma once

#include <string>
#include <string_view>

namespace tovela::app {

// `text` without leading and trailing white space (ASCII white space and the
// Unicode space separators, line and paragraph separators and the BOM).
std::string trimmed(std::string_view text);

// `text` with its ASCII letters in upper case; other characters stay as they are.
std::string upperCased(std::string_view text);

}  // namespace tovela::app
