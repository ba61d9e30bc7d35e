/*
 * Implements AppStrings. Each getter passes an English and a Persian literal to pick, which asks
 * isFa on every call and returns one of the two. isFa canonicalises the stored language code of
 * the locale captured when the value was made, lower-cases it byte by byte and tests for the
 * prefix "fa", so the choice depends only on that captured locale. of reads the locale from the
 * localisations in force at the given tree position.
 */
#include "app_strings.h"

#include <algorithm>
#include <cctype>

#include "tovela/controls/localizations.h"

namespace tovela::app {

AppStrings AppStrings::of(const ui::BuildContext& context) {
  return AppStrings(controls::Localizations::localeOf(context));
}

bool AppStrings::isFa() const {
  // The table lookup uses the code exactly as stored; only its result is lower-cased.
  std::string code = locale::canonicalLanguageCode(locale_.storedLanguageCode());
  // std::tolower gets unsigned char values because a negative char, which a non-ASCII byte can be,
  // is undefined input for it; only ASCII letters change, so "FA-IR" becomes "fa-ir".
  std::transform(code.begin(), code.end(), code.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // A prefix test: "fa" and any canonical code beginning with those two letters, such as "fa-ir",
  // count as Persian; an empty code gives false.
  return code.starts_with("fa");
}

// Both arguments are string literals with static storage; the chosen one is copied into the
// returned std::string, so each caller owns its result.
std::string AppStrings::pick(const char* english, const char* persian) const {
  return isFa() ? persian : english;
}

std::string AppStrings::email() const {
  return pick("Email", "ایمیل");
}
std::string AppStrings::password() const {
  return pick("Password", "رمز عبور");
}
std::string AppStrings::login() const {
  return pick("Login", "ورود");
}
std::string AppStrings::register_() const {
  return pick("Register", "ثبت\u200Cنام");
}
std::string AppStrings::fillAllFields() const {
  return pick("Please fill all fields", "لطفا\u064B همه فیلدها را کامل کنید");
}
std::string AppStrings::loginFailed() const {
  return pick("Login failed", "ورود با خطا مواجه شد");
}
std::string AppStrings::registerFailed() const {
  return pick("Register failed", "ثبت\u200Cنام با خطا مواجه شد");
}
std::string AppStrings::noUserFound() const {
  return pick("No user found", "کاربری پیدا نشد");
}
std::string AppStrings::tovelaHome() const {
  return pick("Tovela Home", "خانه توولا");
}
std::string AppStrings::changeLanguage() const {
  return pick("Change language", "تغییر زبان");
}
std::string AppStrings::logout() const {
  return pick("Logout", "خروج");
}
std::string AppStrings::welcomeBack() const {
  return pick("Welcome back", "خوش آمدی\u060C خوشحالیم که دوباره برگشتی");
}
std::string AppStrings::loggedInAs() const {
  return pick("Logged in as:", "وارد شده با:");
}
std::string AppStrings::privateFamilySpace() const {
  return pick("Private family space", "فضای خصوصی خانواده");
}
std::string AppStrings::checkingUpdates() const {
  return pick("Checking updates", "در حال بررسی به\u200Cروزرسانی");
}
std::string AppStrings::appReady() const {
  return pick("App ready", "اپ آماده استفاده است");
}
std::string AppStrings::myFamilies() const {
  return pick("My families", "خانواده\u200Cهای من");
}
std::string AppStrings::noFamiliesYet() const {
  return pick("No families yet", "هنوز هیچ خانواده\u200Cای ندارید");
}
std::string AppStrings::unnamedFamily() const {
  return pick("Unnamed Family", "خانواده بدون نام");
}
std::string AppStrings::members() const {
  return pick("Members", "اعضا");
}
std::string AppStrings::inviteCode() const {
  return pick("Invite code", "کد دعوت");
}
std::string AppStrings::owner() const {
  return pick("Owner", "مدیر");
}
std::string AppStrings::member() const {
  return pick("Member", "عضو");
}
std::string AppStrings::createFamily() const {
  return pick("Create a family", "ساخت خانواده");
}
std::string AppStrings::familyName() const {
  return pick("Family name", "نام خانواده");
}
std::string AppStrings::familyNameHint() const {
  // Shown as an example in the empty field only; createFamily never uses it as a name and refuses
  // an empty field instead.
  return pick("e.g. Norvani Family", "مثلا\u064B خانواده نوروانی");
}
std::string AppStrings::createFamilyButton() const {
  return pick("Create Family", "ایجاد خانواده");
}
std::string AppStrings::enterFamilyName() const {
  return pick("Please enter a family name", "لطفا\u064B نام خانواده را وارد کنید");
}
std::string AppStrings::familyCreated() const {
  // Callers append a space and the invite code, so the text ends without a trailing space.
  return pick("Family created. Invite code:", "خانواده با موفقیت ایجاد شد. کد دعوت:");
}
std::string AppStrings::createFamilyFailed() const {
  // Used as a prefix: finishOperation appends ": " and the error's description.
  return pick("Create family failed", "ایجاد خانواده با خطا مواجه شد");
}
std::string AppStrings::joinFamily() const {
  return pick("Join a family", "پیوستن به خانواده");
}
std::string AppStrings::joinFamilyButton() const {
  return pick("Join Family", "پیوستن به خانواده");
}
std::string AppStrings::enterInviteCode() const {
  return pick("Please enter an invite code", "لطفا\u064B کد دعوت را وارد کنید");
}
std::string AppStrings::inviteCodeNotFound() const {
  return pick("Invite code not found", "کد دعوت پیدا نشد");
}
std::string AppStrings::alreadyInFamily() const {
  return pick("You are already in this family", "شما از قبل عضو این خانواده هستید");
}
std::string AppStrings::joinedFamily() const {
  // Like familyCreated, followed by a space and then the family's name at the call site.
  return pick("Joined family:", "با موفقیت به خانواده پیوستید:");
}
std::string AppStrings::joinFamilyFailed() const {
  return pick("Join family failed", "پیوستن به خانواده با خطا مواجه شد");
}
std::string AppStrings::newUpdateAvailable() const {
  return pick("New update available", "نسخه جدید در دسترس است");
}
std::string AppStrings::newVersion() const {
  return pick("New version", "نسخه جدید");
}
std::string AppStrings::currentVersion() const {
  return pick("Current version", "نسخه فعلی");
}
std::string AppStrings::later() const {
  return pick("Later", "بعدا\u064B");
}
std::string AppStrings::downloadUpdate() const {
  return pick("Download update", "دانلود به\u200Cروزرسانی");
}

}  // namespace tovela::app
