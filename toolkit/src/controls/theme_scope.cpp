/*
 * Two inherited views carry a Theme and a default ContentStyle down the view tree. Dependents are
 * notified only when the carried value compares unequal, and each of() falls back when no scope is
 * above the context.
 */
#include "tovela/controls/theme_scope.h"

namespace tovela::controls {

ThemeScope::ThemeScope(ThemeScopeProps props)
    : InheritedView(std::move(props.child), std::move(props.key)), theme_(std::move(props.theme)) {}

bool ThemeScope::updateShouldNotify(const ui::InheritedView& oldView) const {
  return static_cast<const ThemeScope&>(oldView).theme_ != theme_;
}

const Theme& ThemeScope::of(const ui::BuildContext& context) {
  if (const auto* scope = context.dependOn<ThemeScope>()) return scope->theme_;
  // Built once, on the first lookup that finds no scope, and shared by every later caller.
  static const Theme fallback = Theme::light(ui::Color::fromRgb(0x1565C0));
  return fallback;
}

DefaultContentStyle::DefaultContentStyle(DefaultContentStyleProps props)
    : InheritedView(std::move(props.child), std::move(props.key)), style_(std::move(props.style)) {}

bool DefaultContentStyle::updateShouldNotify(const ui::InheritedView& oldView) const {
  return static_cast<const DefaultContentStyle&>(oldView).style_ != style_;
}

ContentStyle DefaultContentStyle::of(const ui::BuildContext& context) {
  if (const auto* scope = context.dependOn<DefaultContentStyle>()) return scope->style_;
  const Theme& theme = ThemeScope::of(context);
  // Without a DefaultContentStyle, derives one from the nearest theme or the fallback.
  return {theme.text.bodyMedium, theme.colors.onSurfaceVariant, 24};
}

}  // namespace tovela::controls
