/*
 * Checks that a light theme built from a seed colour uses the seed as primary, white surfaces and
 * text colours with enough contrast. It also checks that seed-built schemes keep the seed's hue.
 * luminance and contrast compute the relative luminance and ratio behind the 4.5 threshold.
 */
#include "tovela/controls/theme.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace tovela::controls {
namespace {

using ui::Color;

// Undoes the sRGB transfer curve on each 0–255 channel, then weights green most and blue least.
// White gives 1 and black gives 0.
double luminance(Color c) {
  const auto linear = [](int v) {
    const double s = v / 255.0;
    return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(c.red()) + 0.7152 * linear(c.green()) + 0.0722 * linear(c.blue());
}

// Divides the lighter luminance by the darker, each plus 0.05, so the result is never below 1.
// Black on white gives 1.05 / 0.05 = 21.
double contrast(Color a, Color b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(Theme, BrandSeedGivesPrimaryWhiteSurfacesAndReadableText) {
  const Color brand = Color::fromRgb(0x1565C0);
  // Both arguments are the same brand colour.
  const Theme theme = Theme::light(brand, brand);
  EXPECT_EQ(theme.colors.primary, brand);
  EXPECT_EQ(theme.appBar.background, Color::fromRgb(0xFFFFFF));
  EXPECT_EQ(theme.appBar.elevation, 0);
  EXPECT_EQ(theme.card.color, Color::fromRgb(0xFFFFFF));
  EXPECT_EQ(theme.textField.fill, Color::fromRgb(0xFFFFFF));
  EXPECT_GT(theme.textField.radius, 0);
  EXPECT_EQ(theme.textField.focusedBorder, brand);

  // Text must stay readable on the surfaces it is drawn on (WCAG AA: 4.5).
  const struct {
    const char* name;
    Color text, back;
  } pairs[] = {
      {"body on surface", theme.colors.onSurface, theme.colors.surface},
      {"body on background", theme.colors.onSurface, theme.colors.background},
      {"secondary on surface", theme.colors.onSurfaceVariant, theme.colors.surface},
      {"label on primary", theme.colors.onPrimary, theme.colors.primary},
      {"snack bar", theme.snackBar.foreground, theme.snackBar.background},
      {"container", theme.colors.onPrimaryContainer, theme.colors.primaryContainer},
  };
  // Each pair is checked on its own, with its name streamed on failure.
  for (const auto& p : pairs) EXPECT_GE(contrast(p.text, p.back), 4.5) << p.name;
}

TEST(Theme, TonesFollowTheSeedHue) {
  const ColorScheme green = ColorScheme::fromSeed(Color::fromRgb(0x2E7D32));
  // A green seed must give a container where green exceeds both red and blue.
  EXPECT_GT(green.primaryContainer.green(), green.primaryContainer.red());
  EXPECT_GT(green.primaryContainer.green(), green.primaryContainer.blue());
  const ColorScheme grey = ColorScheme::fromSeed(Color::fromRgb(0x808080));
  // A neutral grey seed must give a container with equal red and blue.
  EXPECT_EQ(grey.primaryContainer.red(), grey.primaryContainer.blue());
}

}  // namespace
}  // namespace tovela::controls
