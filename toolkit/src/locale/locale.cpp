/*
 * Stores the codes as given and canonicalizes the language each time it is read, through the
 * installed locale data. This applies to comparisons and tags too.
 */
#include "tovela/locale/locale.h"

#include "tovela/locale/locale_data.h"

namespace tovela::locale {

Locale::Locale(std::string languageCode, std::string countryCode, std::string scriptCode)
    : language_(std::move(languageCode)),
      country_(std::move(countryCode)),
      script_(std::move(scriptCode)) {}

std::string Locale::languageCode() const {
  return canonicalLanguageCode(language_);
}

// The parts are joined in the order language, script, country. Example: "ab", "Cdef" and "GH" give
// "ab-Cdef-GH" when "ab" has no preferred form.
std::string Locale::toLanguageTag() const {
  std::string tag = languageCode();
  if (!script_.empty()) tag += "-" + script_;
  if (!country_.empty()) tag += "-" + country_;
  return tag;
}

bool operator==(const Locale& a, const Locale& b) {
  // Languages are compared after canonicalizing, so a deprecated code and its preferred code are
  // equal.
  return a.country_ == b.country_ && a.script_ == b.script_ && a.languageCode() == b.languageCode();
}

std::string canonicalLanguageCode(std::string_view languageCode) {
  // If no locale data is installed, this aborts the process.
  if (const auto preferred = installedLocaleData().preferredLanguage(languageCode)) {
    return std::string(*preferred);
  }
  return std::string(languageCode);
}

}  // namespace tovela::locale
