/*
 * Small views shared across screens, plus a snack bar helper. AppCard puts its child in a rounded,
 * shadowed box with either a gradient or a white fill; SectionTitle and _InfoChip pair an icon
 * with text; LanguageSwitcher builds one _LangButton per language, marking the current one and
 * passing taps to the locale handler. Each build reads only the fields its constructor set.
 */
#include "shared_parts.h"

#include <chrono>
#include <utility>

#include "app_style.h"
#include "tovela/controls/animated.h"
#include "tovela/controls/press_ripple.h"
#include "tovela/controls/snack_bar_host.h"
#include "tovela/controls/text.h"
#include "tovela/ui/basic_views.h"
#include "tovela/ui/layout.h"

namespace tovela::app {

using controls::Icon;
using controls::Text;

// The host is looked up from context, so the context must lie under a snack bar host; every
// message gets the app's snack bar corner radius.
void showAppSnackBar(const ui::BuildContext& context, const std::string& message) {
  controls::SnackBarHost::of(context).show(
      controls::SnackBar{.message = message, .cornerRadius = style::kSnackBarRadius});
}

AppCard::AppCard(ui::AnyView child, float innerSpacing, std::optional<controls::Gradient> gradient)
    : child_(std::move(child)), innerSpacing_(innerSpacing), gradient_(std::move(gradient)) {}

ui::AnyView AppCard::build(ui::BuildContext&) const {
  controls::DecoratedBoxProps box{
      .radius = style::kCardRadius,
      .shadow =
          controls::BoxShadow{.color = style::kCardShadow, .offset = {0, 6}, .blurRadius = 18},
      .padding = ui::EdgeInsets::all(innerSpacing_),
      .child = child_,
  };
  // Gradient and white fill are exclusive: a gradient takes the place of the white, never paints
  // over it.
  if (gradient_) {
    box.gradient = gradient_;
  } else {
    box.color = style::kWhite;
  }
  return controls::DecoratedBox(std::move(box));
}

SectionTitle::SectionTitle(std::string title, controls::IconData icon)
    : title_(std::move(title)), icon_(icon) {}

ui::AnyView SectionTitle::build(ui::BuildContext&) const {
  // The row is only as wide as icon and title need; Flexible lets the title give way when space is
  // short.
  return ui::Row({
      .mainAxisSize = ui::MainAxisSize::Min,
      .spacing = 10,
      .children = {Icon({.icon = icon_, .size = 24, .color = style::kBrandBlue}),
                   ui::Flexible({.child = Text({.text = title_,
                                                .fontSize = 18,
                                                .weight = ui::FontWeight::Bold,
                                                .color = style::kDarkGrey})})},
  });
}

_InfoChip::_InfoChip(controls::IconData icon, std::string text)
    : icon_(icon), text_(std::move(text)) {}

ui::AnyView _InfoChip::build(ui::BuildContext&) const {
  // A radius of 999 is more than half any chip's height, so both ends come out fully round.
  return controls::DecoratedBox({
      .color = style::kWhite.withAlpha(46),
      .radius = 999,
      .padding = ui::EdgeInsets::symmetric(12, 7),
      .child = ui::Row({
          .mainAxisSize = ui::MainAxisSize::Min,
          .spacing = 6,
          .children = {Icon({.icon = icon_, .size = 16, .color = style::kWhite}),
                       Text({.text = text_,
                             .fontSize = 13,
                             .weight = ui::FontWeight::SemiBold,
                             .color = style::kWhite})},
      }),
  });
}

LanguageSwitcher::LanguageSwitcher(locale::Locale locale, LocaleChangeHandler onLocaleChange)
    : locale_(std::move(locale)), onLocaleChange_(std::move(onLocaleChange)) {}

ui::AnyView LanguageSwitcher::build(ui::BuildContext&) const {
  // Only the exact canonical code "fa" counts here, unlike the text table's prefix test.
  const bool persian = locale_.languageCode() == "fa";
  // Copied so the button callbacks capture the handler by value and not this view.
  LocaleChangeHandler handler = onLocaleChange_;
  // Tapping the language already selected still calls the handler, and changeLocale rebuilds even
  // for the current locale.
  return controls::DecoratedBox({
      .color = style::kWhite,
      .radius = 16,
      .shadow =
          controls::BoxShadow{.color = style::kCardShadow, .offset = {0, 4}, .blurRadius = 12},
      .padding = ui::EdgeInsets::all(4),
      .child = ui::Row({
          .mainAxisSize = ui::MainAxisSize::Min,
          .spacing = 4,
          .children = {_LangButton("English", !persian,
                                   [handler] { handler(locale::Locale("en")); }),
                       _LangButton("فارسی", persian, [handler] { handler(locale::Locale("fa")); })},
      }),
  });
}

_LangButton::_LangButton(std::string label, bool selected, std::function<void()> onTap)
    : label_(std::move(label)), selected_(selected), onTap_(std::move(onTap)) {}

ui::AnyView _LangButton::build(ui::BuildContext&) const {
  // One radius for the ripple and the animated fill, so the two shapes match.
  constexpr float kRadius = 12;
  // A selection change animates only the fill, over 180 ms between brand blue and a
  // default-constructed colour; the text colour switches at once.
  return ui::Semantics({
      .role = ui::SemanticRole::Button,
      .label = label_,
      .child = controls::PressRipple({
          .onTap = onTap_,
          .radii = ui::CornerRadii::all(kRadius),
          .child = controls::AnimatedFillBox({
              .fill = selected_ ? style::kBrandBlue : ui::Color{},
              .radius = kRadius,
              .duration = std::chrono::milliseconds(180),
              .padding = ui::EdgeInsets::symmetric(16, 9),
              .child = Text({.text = label_,
                             .weight = ui::FontWeight::Bold,
                             .color = selected_ ? style::kWhite : style::kDarkGrey}),
          }),
      }),
  });
}

}  // namespace tovela::app
