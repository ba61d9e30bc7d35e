/*
 * Checks the AppStrings text table in English and Persian: which locales count as Persian, a few
 * exact values, and properties of the whole table reached through allGetters, namely non-empty
 * texts without edge spaces, ASCII-only English, how many texts are distinct, which texts end in a
 * colon, and how the Persian texts write their letters, joiners and marks. Each test builds its
 * AppStrings from a locale of its own. The suite's setup installs the locale data file once,
 * before any test makes a Locale.
 */
#include "app_strings.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "tovela/locale/locale_data.h"

namespace tovela::app {

class AppStringsTest : public ::testing::Test {
 protected:
  // Runs once for the whole suite, before the first Locale is made in any test.
  static void SetUpTestSuite() { locale::installLocaleDataFile(TOVELA_TEST_ICU_DATA_FILE); }
  static AppStrings make(const std::string& language, const std::string& country = {}) {
    return AppStrings(locale::Locale(language, country));
  }

  // Every getter, so that properties of the whole table can be checked.
  static std::vector<std::function<std::string(const AppStrings&)>> allGetters() {
    // Every whole-table check and both distinctness counts depend on this list; a getter left out
    // escapes them all, and one added changes the expected 42 and 41.
    return {
        &AppStrings::email,
        &AppStrings::password,
        &AppStrings::login,
        &AppStrings::register_,
        &AppStrings::fillAllFields,
        &AppStrings::loginFailed,
        &AppStrings::registerFailed,
        &AppStrings::noUserFound,
        &AppStrings::tovelaHome,
        &AppStrings::changeLanguage,
        &AppStrings::logout,
        &AppStrings::welcomeBack,
        &AppStrings::loggedInAs,
        &AppStrings::privateFamilySpace,
        &AppStrings::checkingUpdates,
        &AppStrings::appReady,
        &AppStrings::myFamilies,
        &AppStrings::noFamiliesYet,
        &AppStrings::unnamedFamily,
        &AppStrings::members,
        &AppStrings::inviteCode,
        &AppStrings::owner,
        &AppStrings::member,
        &AppStrings::createFamily,
        &AppStrings::familyName,
        &AppStrings::familyNameHint,
        &AppStrings::createFamilyButton,
        &AppStrings::enterFamilyName,
        &AppStrings::familyCreated,
        &AppStrings::createFamilyFailed,
        &AppStrings::joinFamily,
        &AppStrings::joinFamilyButton,
        &AppStrings::enterInviteCode,
        &AppStrings::inviteCodeNotFound,
        &AppStrings::alreadyInFamily,
        &AppStrings::joinedFamily,
        &AppStrings::joinFamilyFailed,
        &AppStrings::newUpdateAvailable,
        &AppStrings::newVersion,
        &AppStrings::currentVersion,
        &AppStrings::later,
        &AppStrings::downloadUpdate,
    };
  }
};

namespace {

// Works on bytes: any UTF-8 sequence of a non-ASCII character has a byte of 0x80 or more.
bool isAscii(const std::string& text) {
  for (unsigned char c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}

}  // namespace

TEST_F(AppStringsTest, PersianIsAnyCodeThatBeginsWithFaAfterCanonicalisation) {
  struct Case {
    const char* language;
    const char* country;
    bool persian;
  };
  // "FA" and "Fa" canonicalise to "fa"; "fas" and "fax" begin with "fa" and count as Persian,
  // while "afa" only contains it and "f" is too short; "en" with country "FA" shows that the
  // country plays no part.
  const Case cases[] = {
      {"fa", "", true},   {"FA", "", true},   {"Fa", "", true},    {"fa", "IR", true},
      {"fa", "AF", true}, {"fas", "", true},  {"fax", "", true},   {"en", "", false},
      {"prs", "", false}, {"", "", false},    {"iw", "", false},   {"he", "IL", false},
      {"f", "", false},   {"afa", "", false}, {"en", "FA", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("language '") + c.language + "' country '" + c.country + "'");
    AppStrings strings = make(c.language, c.country);
    EXPECT_EQ(strings.isFa(), c.persian);
    // login checks that the chosen text follows isFa, for every case.
    EXPECT_EQ(strings.login(), c.persian ? "ورود" : "Login");
  }
}

TEST_F(AppStringsTest, ValuesForTwoLocalesGiveTheirOwnTexts) {
  AppStrings english = make("en");
  AppStrings persian = make("fa");
  EXPECT_EQ(english.joinFamilyButton(), "Join Family");
  EXPECT_EQ(persian.joinFamilyButton(), "پیوستن به خانواده");
  EXPECT_EQ(english.joinFamily(), "Join a family");
  // The one text the two Persian getters share, which is why the Persian count below is one short
  // of the English count.
  EXPECT_EQ(persian.joinFamily(), persian.joinFamilyButton());
  EXPECT_NE(english.createFamily(), english.createFamilyButton());
  EXPECT_NE(persian.createFamily(), persian.createFamilyButton());
}

TEST_F(AppStringsTest, EveryTextIsTrimmedAndEnglishIsAscii) {
  const AppStrings english = make("en");
  const AppStrings persian = make("fa");
  for (const auto& getter : allGetters()) {
    const std::string en = getter(english);
    const std::string fa = getter(persian);
    SCOPED_TRACE(en);
    EXPECT_TRUE(isAscii(en));
    // Each Persian text has a non-ASCII byte, so no Persian getter falls back to the English text.
    EXPECT_FALSE(isAscii(fa));
    for (const std::string& text : {en, fa}) {
      ASSERT_FALSE(text.empty());
      // Only the ASCII space is checked at the two ends.
      EXPECT_NE(text.front(), ' ');
      EXPECT_NE(text.back(), ' ');
    }
  }
}

TEST_F(AppStringsTest, EveryGetterHasATextOfItsOwn) {
  // Only joinFamily and joinFamilyButton share their Persian text.
  std::set<std::string> english, persian;
  for (const auto& getter : allGetters()) {
    // The sets drop duplicates, so 42 getters give 42 English texts and, with the one shared text,
    // 41 Persian ones.
    english.insert(getter(make("en")));
    persian.insert(getter(make("fa")));
  }
  EXPECT_EQ(english.size(), 42u);
  EXPECT_EQ(persian.size(), 41u);
}

TEST_F(AppStringsTest, TextsThatTakeADetailEndWithTheirOwnColon) {
  for (const AppStrings& strings : {make("en"), make("fa")}) {
    for (const std::string& text :
         {strings.loggedInAs(), strings.joinedFamily(), strings.familyCreated()}) {
      // Texts followed by a detail must carry their own colon; the failure texts must not end in
      // one.
      EXPECT_EQ(text.back(), ':') << text;
    }
    for (const std::string& text : {strings.loginFailed(), strings.registerFailed(),
                                    strings.createFamilyFailed(), strings.joinFamilyFailed()}) {
      EXPECT_NE(text.back(), ':') << text;
    }
  }
}

TEST_F(AppStringsTest, PersianTextsUsePersianLettersAndJoinOnlyWhereTheWordsDo) {
  // The words written with a zero-width non-joiner; it stands nowhere else.
  const std::string zwnj = "\u200C";
  const std::vector<std::string> joinedWords = {
      "به\u200Cروزرسانی",   // update
      "ثبت\u200Cنام",       // registration
      "خانواده\u200Cهای",  // families
      "خانواده\u200Cای",   // a family
  };
  const AppStrings fa = make("fa");
  int joined = 0;
  for (const auto& getter : allGetters()) {
    const std::string text = getter(fa);
    SCOPED_TRACE(text);
    EXPECT_EQ(text.find("\u064A"), std::string::npos) << "Arabic yeh in place of U+06CC";
    EXPECT_EQ(text.find("\u0643"), std::string::npos) << "Arabic kaf in place of U+06A9";
    std::string rest = text;
    for (const std::string& word : joinedWords) {
      std::string unjoined = word;
      // The unjoined form is the word with its one joiner removed; its presence anywhere means the
      // joiner was left out.
      unjoined.erase(unjoined.find(zwnj), zwnj.size());
      EXPECT_EQ(text.find(unjoined), std::string::npos) << "the joiner is missing";
      // Removes every occurrence of each joined word from `rest`, so any joiner still in `rest`
      // stands outside those words.
      for (size_t at; (at = rest.find(word)) != std::string::npos;) rest.erase(at, word.size());
    }
    EXPECT_EQ(rest.find(zwnj), std::string::npos) << "a joiner outside the joined words";
    // A text counts once, however many joined words it carries.
    if (rest != text) ++joined;
  }
  EXPECT_EQ(joined, 6) << "six texts carry a joined word";
}

TEST_F(AppStringsTest, PersianTextsKeepTheirJoinersAndMarks) {
  const std::string zwnj = "\u200C";
  const AppStrings fa = make("fa");
  for (const std::string& text : {fa.downloadUpdate(), fa.checkingUpdates(), fa.register_(),
                                  fa.registerFailed(), fa.myFamilies(), fa.noFamiliesYet()}) {
    EXPECT_NE(text.find(zwnj), std::string::npos) << text;
  }
  EXPECT_EQ(fa.register_(), "ثبت\u200Cنام");
  EXPECT_EQ(fa.myFamilies(), "خانواده\u200Cهای من");
  // Each of these five Persian texts must contain the fathatan mark.
  const std::string fathatan = "\u064B";
  for (const std::string& text : {fa.enterInviteCode(), fa.fillAllFields(), fa.enterFamilyName(),
                                  fa.later(), fa.familyNameHint()}) {
    EXPECT_NE(text.find(fathatan), std::string::npos) << text;
  }
  // The welcome text must contain the character U+060C.
  EXPECT_NE(fa.welcomeBack().find("\u060C"), std::string::npos);
}

}  // namespace tovela::app
