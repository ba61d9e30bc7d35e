// The app's own colours and measures, beside the theme that the app shell hands
// down. Plain constants; any thread.
#pragma once

#include "tovela/ui/geometry.h"

namespace tovela::app::style {

inline constexpr ui::Color kBrandBlue = ui::Color::fromRgb(0x1565C0);
inline constexpr ui::Color kLightBlue = ui::Color::fromRgb(0x42A5F5);
inline constexpr ui::Color kPaleBlue = ui::Color::fromRgb(0xE3F2FD);
inline constexpr ui::Color kWhite = ui::Color::fromRgb(0xFFFFFF);
inline constexpr ui::Color kDarkGrey = ui::Color::fromRgb(0x263238);
inline constexpr ui::Color kGrey = ui::Color::fromRgb(0x607D8B);
inline constexpr ui::Color kErrorRed = ui::Color::fromRgb(0xC62828);
inline constexpr ui::Color kCardShadow = ui::Color::fromArgb(0x14000000);
inline constexpr ui::Color kOwnerText = kBrandBlue;
inline constexpr ui::Color kOwnerFill = kBrandBlue.withAlpha(26);  // 10 %
inline constexpr ui::Color kMemberText = ui::Color::fromRgb(0x8A5A00);
inline constexpr ui::Color kMemberFill = ui::Color::fromRgb(0xE9B949).withAlpha(41);  // 16 %

inline constexpr float kCardRadius = 20;
inline constexpr float kSnackBarRadius = 16;

}  // namespace tovela::app::style
