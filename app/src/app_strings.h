// AppStrings: the interface's texts in English and Persian.
//
// A value is made for the locale in force at a place of the screen tree (`of`) and
// never changes: a value made for English keeps giving English after a language
// switch. Every getter tests `isFa` anew and returns the Persian text for a Persian
// locale and the English text for every other one. Values are small and immutable;
// they are made per build and per operation and shared without locks on the UI
// thread.
#pragma once

#include <string>

#include "tovela/locale/locale.h"

namespace tovela::ui {
class BuildContext;
}

namespace tovela::app {

class AppStrings {
 public:
  // A new value for the locale in force at `context`.
  static AppStrings of(const ui::BuildContext& context);

  // True when the locale's canonical language code, lower-cased, begins with "fa".
  bool isFa() const;

  std::string email() const;
  std::string password() const;
  std::string login() const;
  std::string register_() const;
  std::string fillAllFields() const;
  std::string loginFailed() const;
  std::string registerFailed() const;
  std::string noUserFound() const;
  std::string tovelaHome() const;
  std::string changeLanguage() const;
  std::string logout() const;
  std::string welcomeBack() const;
  std::string loggedInAs() const;
  std::string privateFamilySpace() const;
  std::string checkingUpdates() const;
  std::string appReady() const;
  std::string myFamilies() const;
  std::string noFamiliesYet() const;
  std::string unnamedFamily() const;
  std::string members() const;
  std::string inviteCode() const;
  std::string owner() const;
  std::string member() const;
  std::string createFamily() const;
  std::string familyName() const;
  std::string familyNameHint() const;
  std::string createFamilyButton() const;
  std::string enterFamilyName() const;
  std::string familyCreated() const;
  std::string createFamilyFailed() const;
  std::string joinFamily() const;
  std::string joinFamilyButton() const;
  std::string enterInviteCode() const;
  std::string inviteCodeNotFound() const;
  std::string alreadyInFamily() const;
  std::string joinedFamily() const;
  std::string joinFamilyFailed() const;
  std::string newUpdateAvailable() const;
  std::string newVersion() const;
  std::string currentVersion() const;
  std::string later() const;
  std::string downloadUpdate() const;

 private:
  friend class AppStringsTest;
  explicit AppStrings(locale::Locale locale) : locale_(std::move(locale)) {}
  std::string pick(const char* english, const char* persian) const;

  locale::Locale locale_;
};

}  // namespace tovela::app
