// Localizations: the resources that depend on the locale in force, made by providers
// (delegates) that the app shell is given, and found below it by type.
//
// The toolkit brings two providers:
// - ControlsLocalizations::delegate(): the standard controls' own texts, in English and
//   Persian (other languages get English);
// - LayoutLocalizations::delegate(): the layout's reading direction: right to left for
//   Persian and the other right-to-left languages, left to right otherwise.
// The Localizations view loads every provider's resource for its locale when it is made; a
// provider that does not support the locale is skipped. Resources are immutable and shared.
// UI thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

#include "tovela/locale/locale.h"
#include "tovela/ui/text_direction.h"
#include "tovela/ui/view.h"

namespace tovela::controls {

class LocalizationsDelegate {
 public:
  virtual ~LocalizationsDelegate() = default;
  // The type of resource this provider makes (what Localizations::of<T> looks up).
  virtual std::type_index type() const = 0;
  virtual bool isSupported(const locale::Locale& locale) const = 0;
  virtual std::shared_ptr<const void> load(const locale::Locale& locale) const = 0;
};

using LocalizationsDelegates = std::vector<std::shared_ptr<const LocalizationsDelegate>>;

struct LocalizationsProps {
  locale::Locale locale{};
  LocalizationsDelegates delegates{};
  ui::AnyView child{};
  std::optional<ui::Key> key{};
};

class Localizations : public ui::InheritedView {
 public:
  explicit Localizations(LocalizationsProps props);
  const locale::Locale& locale() const { return locale_; }
  bool updateShouldNotify(const ui::InheritedView& oldView) const override;

  // The locale in force at `context`; "en" where no Localizations is above.
  static locale::Locale localeOf(const ui::BuildContext& context);
  // The resource of type T in force at `context`, or null.
  template <class T>
  static const T* of(const ui::BuildContext& context) {
    return static_cast<const T*>(resourceOf(context, typeid(T)));
  }

 private:
  static const void* resourceOf(const ui::BuildContext& context, std::type_index type);

  locale::Locale locale_;
  LocalizationsDelegates delegates_;
  std::vector<std::pair<std::type_index, std::shared_ptr<const void>>> resources_;
};

// The standard controls' own texts.
struct ControlsLocalizations {
  std::string dialogLabel{};   // what a screen reader calls a dialog
  std::string dismissLabel{};  // the barrier behind a dialog
  std::string loadingLabel{};  // a spinner

  static const ControlsLocalizations& english();
  static const ControlsLocalizations& persian();
  // The texts in force at `context`; English where no provider is above.
  static const ControlsLocalizations& of(const ui::BuildContext& context);
  static std::shared_ptr<const LocalizationsDelegate> delegate();
};

struct LayoutLocalizations {
  ui::TextDirection textDirection = ui::TextDirection::LeftToRight;

  // The reading direction of a locale's language.
  static ui::TextDirection directionFor(const locale::Locale& locale);
  // The direction in force at `context`; left to right where no provider is above.
  static ui::TextDirection directionOf(const ui::BuildContext& context);
  static std::shared_ptr<const LocalizationsDelegate> delegate();
};

}  // namespace tovela::controls
