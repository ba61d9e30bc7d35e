/*
 * Tests Locale, which reports a canonical language code while keeping the code it was given, and
 * LocaleData, which parses the replacement table from a header line followed by tab-separated code
 * pairs. The fixture installs the generated table file before each Locale test. The Locale tests
 * expect replacements from that table. The parse tests cover line-ending tolerance and errors that
 * name the offending line. Loading a missing file throws LocaleDataError.
 */
#include "tovela/locale/locale.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "tovela/locale/locale_data.h"

namespace tovela::locale {
namespace {

class LocaleTest : public ::testing::Test {
 protected:
  // SetUp runs before every TEST_F of this fixture, so each Locale test starts with the table
  // installed.
  void SetUp() override { installLocaleDataFile(TOVELA_TEST_LOCALE_DATA_FILE); }
};

// One row of the table below: the code handed to Locale and the language code it should report.
struct CanonicalCase {
  const char* stored;
  const char* canonical;
};

TEST_F(LocaleTest, ReplacesDeprecatedLanguageSubtagsAndKeepsEveryOtherCode) {
  // Only the listed deprecated codes change; codes that are empty, unknown, three letters long or
  // in another case come back as given.
  const CanonicalCase cases[] = {
      {"iw", "he"},
      {"in", "id"},
      {"ji", "yi"},
      {"jw", "jv"},
      {"mo", "ro"},
      {"fa", "fa"},
      {"FA", "FA"},
      {"prs", "prs"},
      {"en", "en"},
      {"", ""},
      // The lookup is exact: an upper-case deprecated code is kept.
      {"IW", "IW"},
      {"he", "he"},
      {"fas", "fas"},
      {"xyz", "xyz"},
  };
  for (const auto& c : cases) {
    // The stored code stays as given even when the canonical one differs, e.g. "iw" stores "iw"
    // but reports "he".
    EXPECT_EQ(Locale(c.stored).languageCode(), c.canonical) << "stored code: " << c.stored;
    EXPECT_EQ(Locale(c.stored).storedLanguageCode(), c.stored);
  }
}

TEST_F(LocaleTest, CountryAndScriptAreKeptApartFromTheLanguage) {
  const Locale locale("iw", "IL", "Hebr");
  EXPECT_EQ(locale.languageCode(), "he");
  EXPECT_EQ(locale.countryCode(), "IL");
  EXPECT_EQ(locale.scriptCode(), "Hebr");
  // The tag is ordered language-script-country and uses the canonical language, so ("iw", "IL",
  // "Hebr") gives "he-Hebr-IL"; with only a language the tag is that code alone.
  EXPECT_EQ(locale.toLanguageTag(), "he-Hebr-IL");
  EXPECT_EQ(Locale("fa").toLanguageTag(), "fa");
}

TEST_F(LocaleTest, EqualityComparesCanonicalCodes) {
  // Equality uses canonical codes, so "iw" equals "he", but case, country and script still count.
  EXPECT_EQ(Locale("iw"), Locale("he"));
  EXPECT_EQ(Locale("fa"), Locale("fa"));
  EXPECT_NE(Locale("fa"), Locale("FA"));
  EXPECT_NE(Locale("fa"), Locale("fa", "IR"));
  EXPECT_NE(Locale("sr", "", "Latn"), Locale("sr", "", "Cyrl"));
}

TEST(LocaleDataFile, GeneratedFileStartsWithTheHeaderAndHoldsTheWholeTable) {
  std::ifstream in(TOVELA_TEST_LOCALE_DATA_FILE, std::ios::binary);
  ASSERT_TRUE(in);
  // The file is read in binary mode so any carriage returns reach parse unchanged.
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // The first line, up to the first line break, must be exactly this header.
  EXPECT_EQ(bytes.substr(0, bytes.find('\n')), "TOVELA-LOCALE-DATA 1");
  const LocaleData data = LocaleData::parse(bytes);
  // The row count and three lookups pin the generated table; "fa" has no entry, so its lookup is
  // falsy.
  EXPECT_EQ(data.size(), 92u);
  EXPECT_EQ(data.preferredLanguage("iw"), "he");
  EXPECT_EQ(data.preferredLanguage("zir"), "scv");
  EXPECT_FALSE(data.preferredLanguage("fa"));
}

TEST(LocaleDataParse, AcceptsWindowsLineEndsAndAMissingFinalLineBreak) {
  // Both CRLF line ends and a final line with no break must parse into entries.
  const LocaleData data = LocaleData::parse("TOVELA-LOCALE-DATA 1\r\niw\the\r\nin\tid");
  EXPECT_EQ(data.size(), 2u);
  EXPECT_EQ(data.preferredLanguage("in"), "id");
}

TEST(LocaleDataParse, RejectsMalformedFilesNamingTheLine) {
  struct Case {
    const char* bytes;
    const char* expectedInMessage;
  };
  const Case cases[] = {
      {"", "line 1"},
      {"TOVELA-LOCALE-DATA 2\niw\the\n", "line 1"},
      {"iw\the\n", "line 1"},
      {"TOVELA-LOCALE-DATA 1\niw he\n", "line 2"},
      {"TOVELA-LOCALE-DATA 1\niw\the\nin\t\n", "line 3"},
      {"TOVELA-LOCALE-DATA 1\niw\the\tx\n", "line 2"},
      {"TOVELA-LOCALE-DATA 1\ni1\the\n", "line 2"},
      {"TOVELA-LOCALE-DATA 1\niw\the\niw\tyi\n", "listed twice"},
  };
  for (const auto& c : cases) {
    try {
      LocaleData::parse(c.bytes);
      // This is reached only when parse returned instead of throwing.
      ADD_FAILURE() << "accepted: " << c.bytes;
    } catch (const LocaleDataError& error) {
      EXPECT_NE(std::string(error.what()).find(c.expectedInMessage), std::string::npos)
          << error.what();
    }
  }
}

TEST(LocaleDataLoad, AMissingFileIsAnError) {
  // The path does not exist, so load must throw rather than yield an empty table.
  EXPECT_THROW(LocaleData::load("no-such-dir/icudtl.dat"), LocaleDataError);
}

}  // namespace
}  // namespace tovela::locale
