/*
 * Builds the light theme from one seed colour. The seed is turned into hue, saturation and
 * lightness. ColorScheme::fromSeed keeps that hue and asks tone() for each role at a fixed
 * lightness with capped saturation. TextTheme::standard then picks sizes, weights and role colours
 * for the text styles, and Theme::light wires the roles into each control's look, so the scheme
 * must exist before the parts that read it.
 */
#include "tovela/controls/theme.h"

#include <algorithm>
#include <cmath>

namespace tovela::controls {
namespace {

using ui::Color;

struct Hsl {
  float hue;         // degrees
  float saturation;  // 0..1
  float lightness;   // 0..1
};

// Standard RGB to HSL: lightness is the mean of the largest and smallest channel, and the hue
// comes from which channel is largest. For (255, 128, 0): hi 1, lo 0, l 0.5, s 1, red is largest,
// so h = (0.502 - 0) / 1 = 0.502 sextants, or 30.1 degrees.
Hsl toHsl(Color c) {
  const float r = c.red() / 255.0f, g = c.green() / 255.0f, b = c.blue() / 255.0f;
  const float hi = std::max({r, g, b}), lo = std::min({r, g, b});
  const float l = (hi + lo) / 2;
  // Grey: no hue and no saturation, and d below would be zero.
  if (hi == lo) return {0, 0, l};
  const float d = hi - lo;
  const float s = l > 0.5f ? d / (2 - hi - lo) : d / (hi + lo);
  float h;
  if (hi == r) {
    // Adding 6 when green is below blue keeps the hue non-negative, so degrees stay in [0, 360).
    h = (g - b) / d + (g < b ? 6 : 0);
  } else if (hi == g) {
    h = (b - r) / d + 2;
  } else {
    h = (r - g) / d + 4;
  }
  return {h * 60, s, l};
}

// Inverse of toHsl: c is the chroma, hp the sextant of the hue, x the middle channel, and m lifts
// all three to the lightness. Hue 30, s 1, l 0.5 gives c 1, hp 0.5, x 0.5, so r 1, g 0.5, b 0 and
// channels 255, 128, 0.
Color fromHsl(Hsl hsl) {
  const float c = (1 - std::fabs(2 * hsl.lightness - 1)) * hsl.saturation;
  const float hp = std::fmod(hsl.hue, 360.0f) / 60;
  const float x = c * (1 - std::fabs(std::fmod(hp, 2.0f) - 1));
  float r = 0, g = 0, b = 0;
  if (hp < 1) {
    r = c, g = x;
  } else if (hp < 2) {
    r = x, g = c;
  } else if (hp < 3) {
    g = c, b = x;
  } else if (hp < 4) {
    g = x, b = c;
  } else if (hp < 5) {
    r = x, b = c;
  } else {
    r = c, b = x;
  }
  const float m = hsl.lightness - c / 2;
  const auto channel = [m](float v) {
    // Clamping before scaling keeps float error from leaving 0..255.
    return static_cast<uint32_t>(std::lround(std::clamp(v + m, 0.0f, 1.0f) * 255));
  };
  // Packs the channels as 0xRRGGBB.
  return Color::fromRgb(channel(r) << 16 | channel(g) << 8 | channel(b));
}

// A tone of the seed's hue: `lightness` picks how light, `saturation` how colourful.
Color tone(const Hsl& seed, float saturation, float lightness) {
  // Saturation never exceeds the seed's own, so a grey seed gives grey tones; seed saturation 0.5
  // with tone(h, 0.9f, 0.92f) yields saturation 0.5 at lightness 0.92.
  return fromHsl({seed.hue, std::min(seed.saturation, saturation), lightness});
}

ui::TextStyle style(const std::string& family, float size, ui::FontWeight weight, Color color) {
  return {family, size, weight, color};
}

}  // namespace

ColorScheme ColorScheme::fromSeed(Color seed, std::optional<Color> primary) {
  const Hsl h = toHsl(seed);
  ColorScheme s;
  // An explicit primary replaces only this role; every derived tone below still follows the seed's
  // hue.
  s.primary = primary.value_or(seed);
  s.onPrimary = Color::fromRgb(0xFFFFFF);
  s.primaryContainer = tone(h, 0.9f, 0.92f);
  s.onPrimaryContainer = tone(h, 0.9f, 0.16f);
  s.surface = Color::fromRgb(0xFFFFFF);
  s.background = tone(h, 0.35f, 0.975f);
  s.onSurface = tone(h, 0.12f, 0.13f);
  s.onSurfaceVariant = tone(h, 0.1f, 0.33f);
  s.outline = tone(h, 0.08f, 0.5f);
  s.outlineVariant = tone(h, 0.14f, 0.83f);
  s.error = Color::fromRgb(0xBA1A1A);
  s.onError = Color::fromRgb(0xFFFFFF);
  s.inverseSurface = tone(h, 0.1f, 0.19f);
  s.onInverseSurface = tone(h, 0.3f, 0.95f);
  s.scrim = Color::fromArgb(0x8A000000);
  s.shadow = Color::fromRgb(0x000000);
  return s;
}

// Every style uses onSurface except bodySmall, which uses onSurfaceVariant, and labelLarge, which
// uses the primary colour.
TextTheme TextTheme::standard(const ColorScheme& c, const std::string& family) {
  using ui::FontWeight;
  TextTheme t;
  t.headlineSmall = style(family, 24, FontWeight::Normal, c.onSurface);
  t.titleLarge = style(family, 22, FontWeight::Normal, c.onSurface);
  t.titleMedium = style(family, 16, FontWeight::Medium, c.onSurface);
  t.bodyLarge = style(family, 16, FontWeight::Normal, c.onSurface);
  t.bodyMedium = style(family, 14, FontWeight::Normal, c.onSurface);
  t.bodySmall = style(family, 12, FontWeight::Normal, c.onSurfaceVariant);
  t.labelLarge = style(family, 14, FontWeight::Medium, c.primary);
  return t;
}

Theme Theme::light(Color seed, std::optional<Color> primary) {
  Theme t;
  // Set first, since the text theme below reads it.
  t.fontFamily = kDefaultFontFamily;
  t.colors = ColorScheme::fromSeed(seed, primary);
  const ColorScheme& c = t.colors;
  t.text = TextTheme::standard(c, t.fontFamily);

  t.appBar.background = c.surface;
  t.appBar.foreground = c.onSurface;

  t.card.color = c.surface;
  t.card.shadowColor = c.shadow.withAlpha(0x14);

  t.textField.fill = c.surface;
  t.textField.border = c.outlineVariant;
  t.textField.hoveredBorder = c.outline;
  t.textField.focusedBorder = c.primary;
  t.textField.label = c.onSurfaceVariant;
  t.textField.focusedLabel = c.primary;
  t.textField.hint = c.onSurfaceVariant.withAlpha(0x99);
  t.textField.icon = c.onSurfaceVariant;
  t.textField.caret = c.primary;
  t.textField.selection = c.primary.withAlpha(0x47);

  t.button.filledBackground = c.primary;
  t.button.filledForeground = c.onPrimary;
  t.button.outlinedBorder = c.outline;
  t.button.outlinedForeground = c.primary;
  t.button.textForeground = c.primary;
  t.button.disabledBackground = c.onSurface.withAlpha(0x1F);  // 12 %
  t.button.disabledForeground = c.onSurface.withAlpha(0x61);  // 38 %
  t.button.disabledBorder = c.onSurface.withAlpha(0x1F);

  t.dialog.background = c.surface;

  t.snackBar.background = c.inverseSurface;
  t.snackBar.foreground = c.onInverseSurface;

  t.tooltip.background = c.inverseSurface.withAlpha(0xE6);
  t.tooltip.foreground = c.onInverseSurface;
  return t;
}

}  // namespace tovela::controls
