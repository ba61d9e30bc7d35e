/*
 * Localizations is an inherited view that loads one resource per supported delegate for its
 * locale, once at construction. Descendants look those resources up by type. There are two
 * built-in resource types: ControlsLocalizations holds strings chosen by language, and
 * LayoutLocalizations holds a text direction. Lookups fall back to English texts, an "en" locale
 * and left-to-right when no scope or resource is found.
 */
#include "tovela/controls/localizations.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace tovela::controls {
namespace {

// Lowercases the language code, so "FA" and "fa" compare the same in the checks below.
std::string lowerLanguage(const locale::Locale& locale) {
  std::string code = locale.languageCode();
  std::transform(code.begin(), code.end(), code.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return code;
}

// Adapts a factory function into a delegate that accepts every locale. load stores the factory's
// result in a new shared const T.
template <class T, class Make>
class FunctionDelegate final : public LocalizationsDelegate {
 public:
  explicit FunctionDelegate(Make make) : make_(std::move(make)) {}
  std::type_index type() const override { return typeid(T); }
  bool isSupported(const locale::Locale&) const override { return true; }
  std::shared_ptr<const void> load(const locale::Locale& locale) const override {
    return std::make_shared<const T>(make_(locale));
  }

 private:
  Make make_;
};

template <class T, class Make>
std::shared_ptr<const LocalizationsDelegate> makeDelegate(Make make) {
  return std::make_shared<const FunctionDelegate<T, Make>>(std::move(make));
}

}  // namespace

Localizations::Localizations(LocalizationsProps props)
    : InheritedView(std::move(props.child), std::move(props.key)),
      locale_(std::move(props.locale)),
      delegates_(std::move(props.delegates)) {
  // Null or unsupported delegates are skipped and order is kept. Resources are loaded only here,
  // so a different locale needs a new Localizations view.
  for (const auto& delegate : delegates_) {
    if (!delegate || !delegate->isSupported(locale_)) continue;
    resources_.emplace_back(delegate->type(), delegate->load(locale_));
  }
}

bool Localizations::updateShouldNotify(const ui::InheritedView& oldView) const {
  const auto& old = static_cast<const Localizations&>(oldView);
  // The delegate vectors compare shared_ptr identity element by element, so a rebuilt list with
  // the same delegate instances does not notify dependents.
  return !(old.locale_ == locale_) || old.delegates_ != delegates_;
}

locale::Locale Localizations::localeOf(const ui::BuildContext& context) {
  if (const auto* scope = context.dependOn<Localizations>()) return scope->locale_;
  return locale::Locale("en");
}

const void* Localizations::resourceOf(const ui::BuildContext& context, std::type_index type) {
  const auto* scope = context.dependOn<Localizations>();
  if (!scope) return nullptr;
  // If two delegates share a type, the first one in delegate order wins.
  for (const auto& [resourceType, resource] : scope->resources_) {
    if (resourceType == type) return resource.get();
  }
  return nullptr;
}

const ControlsLocalizations& ControlsLocalizations::english() {
  static const ControlsLocalizations texts{"Dialog", "Dismiss", "Loading"};
  return texts;
}

const ControlsLocalizations& ControlsLocalizations::persian() {
  static const ControlsLocalizations texts{"\u067E\u0646\u062C\u0631\u0647",  // پنجره
                                           "\u0628\u0633\u062A\u0646",        // بستن
                                           "\u062F\u0631 \u062D\u0627\u0644 "
                                           "\u0628\u0627\u0631\u06AF\u06CC\u0631\u06CC"};
  return texts;
}

const ControlsLocalizations& ControlsLocalizations::of(const ui::BuildContext& context) {
  if (const auto* texts = Localizations::of<ControlsLocalizations>(context)) return *texts;
  return english();
}

// A function-local static makes every call return the same pointer, which keeps updateShouldNotify
// quiet across rebuilds.
std::shared_ptr<const LocalizationsDelegate> ControlsLocalizations::delegate() {
  static const auto instance = makeDelegate<ControlsLocalizations>([](const locale::Locale& l) {
    // Any language code that starts with "fa" gets the Persian texts; all other codes get English.
    return lowerLanguage(l).starts_with("fa") ? persian() : english();
  });
  return instance;
}

ui::TextDirection LayoutLocalizations::directionFor(const locale::Locale& locale) {
  // A code must equal an entry exactly. "ar" is right-to-left, while any code not listed, such as
  // "en", is left-to-right.
  static constexpr std::array<std::string_view, 12> kRightToLeft = {
      "ar", "arc", "ckb", "dv", "fa", "he", "ks", "ps", "sd", "ug", "ur", "yi"};
  const std::string code = lowerLanguage(locale);
  const bool rtl = std::find(kRightToLeft.begin(), kRightToLeft.end(), code) != kRightToLeft.end();
  return rtl ? ui::TextDirection::RightToLeft : ui::TextDirection::LeftToRight;
}

ui::TextDirection LayoutLocalizations::directionOf(const ui::BuildContext& context) {
  if (const auto* layout = Localizations::of<LayoutLocalizations>(context)) {
    return layout->textDirection;
  }
  return ui::TextDirection::LeftToRight;
}

std::shared_ptr<const LocalizationsDelegate> LayoutLocalizations::delegate() {
  static const auto instance = makeDelegate<LayoutLocalizations>(
      [](const locale::Locale& l) { return LayoutLocalizations{directionFor(l)}; });
  return instance;
}

}  // namespace tovela::controls
