// Views that hand looks down the tree: the theme, and the default style of text and icons
// (which buttons set for their labels, so a label may be any view).
//
// Both are inherited views: a place that reads them through `of` rebuilds when a new value
// replaces them. UI thread only.
#pragma once

#include <optional>

#include "tovela/controls/theme.h"
#include "tovela/ui/view.h"

namespace tovela::controls {

struct ThemeScopeProps {
  Theme theme{};
  ui::AnyView child{};
  std::optional<ui::Key> key{};
};

class ThemeScope : public ui::InheritedView {
 public:
  explicit ThemeScope(ThemeScopeProps props);
  const Theme& theme() const { return theme_; }
  bool updateShouldNotify(const ui::InheritedView& oldView) const override;

  // The theme in force at `context`; a default light theme where none is set.
  static const Theme& of(const ui::BuildContext& context);

 private:
  Theme theme_;
};

// The style of text and icons below, unless they set their own.
struct ContentStyle {
  ui::TextStyle text{};
  ui::Color iconColor{};
  float iconSize = 24;
  friend bool operator==(const ContentStyle&, const ContentStyle&) = default;
};

struct DefaultContentStyleProps {
  ContentStyle style{};
  ui::AnyView child{};
  std::optional<ui::Key> key{};
};

class DefaultContentStyle : public ui::InheritedView {
 public:
  explicit DefaultContentStyle(DefaultContentStyleProps props);
  const ContentStyle& style() const { return style_; }
  bool updateShouldNotify(const ui::InheritedView& oldView) const override;

  // The style in force at `context`: the nearest one set, else the theme's body text.
  static ContentStyle of(const ui::BuildContext& context);

 private:
  ContentStyle style_;
};

}  // namespace tovela::controls
