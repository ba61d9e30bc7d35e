// Theme: the colours, text styles and component looks of the standard controls.
//
// One light theme derived from a seed colour: the primary colour is the seed itself (or a
// given colour), and the other roles are tones of the seed's hue, so the whole scheme reads
// as one family. App bars and cards are flat and white; text fields are filled white with
// rounded outlines that take the primary colour while focused.
//
// A plain value, copied freely; the app shell hands it down and controls read it through
// Theme::of(context).
#pragma once

#include <optional>
#include <string>

#include "tovela/ui/display_list.h"
#include "tovela/ui/geometry.h"
#include "tovela/ui/text_measurer.h"

namespace tovela::controls {

struct ColorScheme {
  ui::Color primary{};
  ui::Color onPrimary{};
  ui::Color primaryContainer{};
  ui::Color onPrimaryContainer{};
  ui::Color surface{};           // app bars, cards, dialogs, text fields
  ui::Color background{};        // behind a page's content
  ui::Color onSurface{};         // body text
  ui::Color onSurfaceVariant{};  // secondary text, icons, labels
  ui::Color outline{};           // outlined buttons, text field outline when hovered
  ui::Color outlineVariant{};    // text field outline at rest, dividers
  ui::Color error{};
  ui::Color onError{};
  ui::Color inverseSurface{};  // snack bars, tooltips
  ui::Color onInverseSurface{};
  ui::Color scrim{};  // the barrier behind a dialog
  ui::Color shadow{};

  // The scheme of a light theme from a seed colour; `primary` defaults to the seed.
  static ColorScheme fromSeed(ui::Color seed, std::optional<ui::Color> primary = std::nullopt);

  friend bool operator==(const ColorScheme&, const ColorScheme&) = default;
};

struct TextTheme {
  ui::TextStyle headlineSmall{};  // dialog titles
  ui::TextStyle titleLarge{};     // app bar titles
  ui::TextStyle titleMedium{};
  ui::TextStyle bodyLarge{};   // text field content
  ui::TextStyle bodyMedium{};  // default text
  ui::TextStyle bodySmall{};
  ui::TextStyle labelLarge{};  // button labels

  static TextTheme standard(const ColorScheme& colors, const std::string& fontFamily);

  friend bool operator==(const TextTheme&, const TextTheme&) = default;
};

struct AppBarLook {
  ui::Color background{};
  ui::Color foreground{};
  float height = 56;
  float elevation = 0;  // flat

  friend bool operator==(const AppBarLook&, const AppBarLook&) = default;
};

struct CardLook {
  ui::Color color{};
  float radius = 20;
  ui::Color shadowColor{};  // one faint shadow
  float shadowBlur = 18;
  float shadowOffsetY = 6;

  friend bool operator==(const CardLook&, const CardLook&) = default;
};

struct TextFieldLook {
  ui::Color fill{};
  float radius = 14;
  ui::Color border{};  // at rest
  ui::Color hoveredBorder{};
  ui::Color focusedBorder{};  // primary
  float borderWidth = 1;
  float focusedBorderWidth = 2;
  ui::Color label{};
  ui::Color focusedLabel{};
  ui::Color hint{};
  ui::Color icon{};
  ui::Color caret{};
  ui::Color selection{};
  ui::EdgeInsets contentPadding = {16, 16, 16, 16};

  friend bool operator==(const TextFieldLook&, const TextFieldLook&) = default;
};

struct ButtonLook {
  float height = 48;
  float radius = 14;
  float horizontalPadding = 24;
  ui::Color filledBackground{};
  ui::Color filledForeground{};
  ui::Color outlinedBorder{};
  ui::Color outlinedForeground{};
  ui::Color textForeground{};
  ui::Color disabledBackground{};
  ui::Color disabledForeground{};
  ui::Color disabledBorder{};

  friend bool operator==(const ButtonLook&, const ButtonLook&) = default;
};

struct DialogLook {
  ui::Color background{};
  float radius = 28;
  float maxWidth = 560;
  float minWidth = 280;
  ui::EdgeInsets padding = {24, 24, 24, 24};

  friend bool operator==(const DialogLook&, const DialogLook&) = default;
};

struct SnackBarLook {
  ui::Color background{};
  ui::Color foreground{};
  float margin = 16;
  ui::EdgeInsets padding = {16, 14, 16, 14};

  friend bool operator==(const SnackBarLook&, const SnackBarLook&) = default;
};

struct TooltipLook {
  ui::Color background{};
  ui::Color foreground{};
  float radius = 4;
  float fontSize = 12;

  friend bool operator==(const TooltipLook&, const TooltipLook&) = default;
};

struct Theme {
  ColorScheme colors{};
  TextTheme text{};
  AppBarLook appBar{};
  CardLook card{};
  TextFieldLook textField{};
  ButtonLook button{};
  DialogLook dialog{};
  SnackBarLook snackBar{};
  TooltipLook tooltip{};
  std::string fontFamily{};

  // The light theme for a seed colour (and optionally a primary colour that differs).
  static Theme light(ui::Color seed, std::optional<ui::Color> primary = std::nullopt);

  friend bool operator==(const Theme&, const Theme&) = default;
};

// The font families of the app's asset folder.
inline constexpr const char* kDefaultFontFamily = "Vazirmatn";

}  // namespace tovela::controls
