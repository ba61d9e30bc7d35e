// AppShell: the application frame at the root of the view tree.
//
// It takes the title, the locale, the supported locales, the localization providers, the
// theme, the home view and the debug-banner switch, and provides to everything below it, by
// the context: the locale in force (Localizations::localeOf), the text direction
// (ui::Directionality::of), the theme (ThemeScope::of), the snack-bar host
// (SnackBarHost::of), the dialog service (DialogService::of) and the overlay (OverlayHost::of).
//
// The locale in force is the given locale when it is supported (same language, country and
// script, else the first supported locale of the same language), otherwise the first
// supported locale. The text direction comes from the layout localization provider
// (LayoutLocalizations), left to right without one. A new shell value with another locale
// re-lays out everything below in the new direction, keeping the states of views that stay.
// UI thread only; one shell per view tree.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tovela/controls/localizations.h"
#include "tovela/controls/theme.h"
#include "tovela/locale/locale.h"
#include "tovela/ui/view.h"

namespace tovela::controls {

enum class DebugBanner { Hidden, Shown };

struct AppShellProps {
  std::string title{};
  std::optional<locale::Locale> locale{};  // unset: the first supported locale
  std::vector<locale::Locale> supportedLocales{};
  LocalizationsDelegates localizationsDelegates{};
  Theme theme = Theme::light(ui::Color::fromRgb(0x1565C0));
  ui::AnyView home{};
  DebugBanner debugBanner = DebugBanner::Shown;
  std::optional<ui::Key> key{};
};

class AppShell : public ui::StatefulView {
 public:
  explicit AppShell(AppShellProps props);
  const AppShellProps& props() const { return props_; }
  std::shared_ptr<ui::StateBase> createState() const override;

  // The title of the shell above `context` (empty outside one).
  static std::string titleOf(const ui::BuildContext& context);

 private:
  AppShellProps props_;
};

// The supported locale that `requested` resolves to (see above).
locale::Locale resolveLocale(const std::optional<locale::Locale>& requested,
                             const std::vector<locale::Locale>& supported);

}  // namespace tovela::controls
