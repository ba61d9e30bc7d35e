// Locale: a language code with an optional country code and an optional script code.
//
// A value type, freely copied. The language code is reported in canonical form: a
// deprecated language subtag is replaced by its preferred value from the installed
// locale data ("iw" gives "he", "in" gives "id"); every other code, including one in
// upper case and the empty code, is reported as stored. Reading the canonical code needs
// the installed locale data (locale_data.h).
#pragma once

#include <string>
#include <string_view>

namespace tovela::locale {

class Locale {
 public:
  Locale() = default;
  explicit Locale(std::string languageCode, std::string countryCode = {},
                  std::string scriptCode = {});

  // The canonical language code (see above).
  std::string languageCode() const;
  // The language code exactly as it was given.
  const std::string& storedLanguageCode() const { return language_; }
  // Empty when the locale has none.
  const std::string& countryCode() const { return country_; }
  const std::string& scriptCode() const { return script_; }

  // "language[-Script][-COUNTRY]" with the canonical language code, e.g. "fa", "he-IL".
  std::string toLanguageTag() const;

  // Equal when the canonical language codes, the scripts and the countries are equal.
  friend bool operator==(const Locale& a, const Locale& b);

 private:
  std::string language_;
  std::string country_;
  std::string script_;
};

// The canonical form of one language subtag, by the installed locale data.
std::string canonicalLanguageCode(std::string_view languageCode);

}  // namespace tovela::locale
