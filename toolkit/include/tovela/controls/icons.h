// The standard icon set: glyphs of the Material icon fonts that ship in the asset folder
// (data/fonts/MaterialIcons-Regular.ttf and MaterialIconsOutlined-Regular.ttf).
//
// An IconData names one glyph by its code point and font family; the Icon control draws it.
// Plain constants; any thread.
#pragma once

#include <string_view>

namespace tovela::controls {

inline constexpr const char* kIconFontFamily = "Material Icons";
inline constexpr const char* kOutlinedIconFontFamily = "Material Icons Outlined";

struct IconData {
  char32_t codePoint = 0;
  const char* fontFamily = kIconFontFamily;
  friend constexpr bool operator==(const IconData& a, const IconData& b) {
    return a.codePoint == b.codePoint &&
           std::string_view(a.fontFamily) == std::string_view(b.fontFamily);
  }
};

namespace icons {
inline constexpr IconData mail{0xE158};
inline constexpr IconData lock{0xE897};
inline constexpr IconData visibility{0xE8F4};
inline constexpr IconData visibilityOff{0xE8F5};
inline constexpr IconData language{0xE894};
inline constexpr IconData logout{0xE9BA};
inline constexpr IconData familyRestroom{0xF1A2};
inline constexpr IconData verifiedUser{0xE8E8};
inline constexpr IconData addHomeOutlined{0xF8EB, kOutlinedIconFontFamily};
inline constexpr IconData groupOutlined{0xE7EF, kOutlinedIconFontFamily};
inline constexpr IconData groupAddOutlined{0xE7F0, kOutlinedIconFontFamily};
inline constexpr IconData keyOutlined{0xE73C, kOutlinedIconFontFamily};
inline constexpr IconData vpnKeyOutlined{0xE0DA, kOutlinedIconFontFamily};
}  // namespace icons

// Every icon above, for checks against the shipped fonts.
inline constexpr IconData kStandardIcons[] = {
    icons::mail,
    icons::lock,
    icons::visibility,
    icons::visibilityOff,
    icons::language,
    icons::logout,
    icons::familyRestroom,
    icons::verifiedUser,
    icons::addHomeOutlined,
    icons::groupOutlined,
    icons::groupAddOutlined,
    icons::keyOutlined,
    icons::vpnKeyOutlined,
};

}  // namespace tovela::controls
