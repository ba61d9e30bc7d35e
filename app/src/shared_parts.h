// The view parts that the login and home screens share, and the one way the app
// tells the person something in passing.
//
// The parts are immutable descriptions holding only the values they are made with;
// none keeps state, reads the backend or asks the text table for anything. UI
// thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "tovela/controls/decorated_box.h"
#include "tovela/controls/icons.h"
#include "tovela/locale/locale.h"
#include "tovela/ui/view.h"

namespace tovela::app {

// The root view's locale-change handler, handed down to the screens.
using LocaleChangeHandler = std::function<void(const locale::Locale&)>;

// Shows `message` as a floating snack bar with corners of radius 16 through the
// app shell's host above `context`; returns at once. Messages queue in the host.
void showAppSnackBar(const ui::BuildContext& context, const std::string& message);

// A white rounded card with one faint shadow, or filled edge to edge with a gradient.
class AppCard : public ui::StatelessView {
 public:
  AppCard(ui::AnyView child, float innerSpacing,
          std::optional<controls::Gradient> gradient = std::nullopt);
  const std::optional<controls::Gradient>& gradient() const { return gradient_; }
  ui::AnyView build(ui::BuildContext& context) const override;

 private:
  ui::AnyView child_;
  float innerSpacing_;
  std::optional<controls::Gradient> gradient_;
};

// A card's heading: an icon in the brand blue, then the title in bold dark grey.
class SectionTitle : public ui::StatelessView {
 public:
  SectionTitle(std::string title, controls::IconData icon);
  ui::AnyView build(ui::BuildContext& context) const override;

 private:
  std::string title_;
  controls::IconData icon_;
};

// A small white pill with an icon, for a coloured background.
class _InfoChip : public ui::StatelessView {
 public:
  _InfoChip(controls::IconData icon, std::string text);
  ui::AnyView build(ui::BuildContext& context) const override;

 private:
  controls::IconData icon_;
  std::string text_;
};

// The choice between English and Persian: two buttons in a white rounded box.
class LanguageSwitcher : public ui::StatelessView {
 public:
  LanguageSwitcher(locale::Locale locale, LocaleChangeHandler onLocaleChange);
  ui::AnyView build(ui::BuildContext& context) const override;

 private:
  locale::Locale locale_;
  LocaleChangeHandler onLocaleChange_;
};

// One language button: bold label on a rounded box, filled in the brand blue when
// selected; the fill changes over 180 ms.
class _LangButton : public ui::StatelessView {
 public:
  _LangButton(std::string label, bool selected, std::function<void()> onTap);
  bool selected() const { return selected_; }
  ui::AnyView build(ui::BuildContext& context) const override;

 private:
  std::string label_;
  bool selected_;
  std::function<void()> onTap_;
};

}  // namespace tovela::app
