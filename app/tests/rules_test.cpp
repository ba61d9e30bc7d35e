// The pure rules of the app: trimming, invite codes, the update offer, the
// plug-in registrant's guard.
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "invite_code.h"
#include "plugin_registrant.h"
#include "text_rules.h"
#include "update_offer.h"

namespace tovela::app {
namespace {

// Each case pairs raw typed text with what trimmed() must return. Inner runs of spaces stay.
// No-break, em and ideographic spaces count as outer white space like ASCII spaces and tabs. Text
// made only of white space becomes empty.
TEST(TypedInput, TrimmingRemovesOuterWhiteSpaceOnly) {
  struct Case {
    const char* typed;
    const char* trimmed;
  };
  const Case cases[] = {
      {"   ", ""},
      {"", ""},
      {"  Norvani Family \t", "Norvani Family"},
      {"\u00A0\u2003name\u3000", "name"},
      {" a  b ", "a  b"},
      {"خانواده ", "خانواده"},
  };
  // Streaming the typed text labels whichever case fails in the test output.
  for (const Case& c : cases) EXPECT_EQ(trimmed(c.typed), c.trimmed) << c.typed;
}

// Normalising only trims the outer white space and upper-cases. The space after the dash survives,
// and "ab12cd" gets no "TVL-" prefix added. A code of only white space becomes empty.
TEST(InviteCode, TypedCodesAreTrimmedAndUpperCasedButNothingElse) {
  struct Case {
    const char* typed;
    const char* compared;
  };
  const Case cases[] = {
      {"  tvl-ab12cd ", "TVL-AB12CD"},
      {"ab12cd", "AB12CD"},
      {"TVL- AB12CD", "TVL- AB12CD"},
      {" \t", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(normalizeTypedInviteCode(c.typed), c.compared);
}

// Across 200 draws, each code must be exactly 10 characters: the 4-character "TVL-" prefix and six
// characters that all appear in kInviteCodeAlphabet.
TEST(InviteCode, DrawnCodesArePrefixAndSixAlphabetCharacters) {
  std::set<std::string> seen;
  std::set<char> used;
  for (int i = 0; i < 200; ++i) {
    const std::string code = drawInviteCode();
    ASSERT_EQ(code.size(), 10u) << code;
    ASSERT_TRUE(code.starts_with("TVL-")) << code;
    // substr(4) skips the prefix, so only the six drawn characters are looked up in the alphabet.
    for (char c : code.substr(4)) {
      ASSERT_NE(kInviteCodeAlphabet.find(c), std::string_view::npos) << code;
      used.insert(c);
    }
    seen.insert(code);
  }
  // A generator seeded the same way every time would repeat its codes.
  EXPECT_GT(seen.size(), 190u);
  // 200 codes of six drawn characters make the 1200 draws. Requiring more than 28 distinct
  // characters leaves slack below the 32 the message names.
  EXPECT_GT(used.size(), 28u) << "1200 uniform draws reach nearly all 32 characters";
}

// The offer compares versions as plain text, not by order. An older "0.9.0", a trailing space, or
// a "+1" suffix on the installed side all count as different and are offered. A missing, null or
// empty version or link withholds the offer. An empty installed version still allows it, and an
// extra "notes" key is ignored.
TEST(UpdateOffer, OfferedOnlyForANonEmptyDifferentVersionWithALink) {
  struct Case {
    const char* document;
    const char* installed;
    bool offered;
  };
  const Case cases[] = {
      {R"({"version":"1.0.0","apk_url":"https://x/a.apk"})", "1.0.0", false},
      {R"({"version":"1.1.0","apk_url":"https://x/a.apk"})", "1.0.0", true},
      {R"({"version":"0.9.0","apk_url":"https://x/a.apk"})", "1.0.0", true},
      {R"({"version":"1.0.0 ","apk_url":"https://x/a.apk"})", "1.0.0", true},
      {R"({"version":"1.0.0","apk_url":"https://x/a.apk"})", "1.0.0+1", true},
      {R"({"version":"1.1.0"})", "1.0.0", false},
      {R"({"version":"1.1.0","apk_url":null})", "1.0.0", false},
      {R"({"version":"1.1.0","apk_url":""})", "1.0.0", false},
      {R"({"apk_url":"https://x/a.apk"})", "1.0.0", false},
      {R"({"version":null,"apk_url":"https://x/a.apk"})", "1.0.0", false},
      {R"({"version":"","apk_url":"https://x/a.apk"})", "1.0.0", false},
      {R"({"version":2,"apk_url":"https://x/a.apk"})", "1.0.0", true},
      {R"({"version":"1.1.0","apk_url":"https://x/a.apk","notes":[1]})", "", true},
  };
  for (const Case& c : cases) {
    // SCOPED_TRACE attaches the document text to every failure inside this iteration.
    SCOPED_TRACE(c.document);
    EXPECT_EQ(updateOfferFrom(decodeVersionDocument(c.document), c.installed).has_value(),
              c.offered);
  }
}

// A number version and a boolean link come back in their text forms "2" and "true".
// versionDocumentText returns a string value unchanged, outer spaces included.
TEST(UpdateOffer, ValuesOfOtherKindsAreTakenInTheirTextForm) {
  const auto document = decodeVersionDocument(R"({"version":2,"apk_url":true})");
  EXPECT_EQ(updateOfferFrom(document, "1.0.0"), (UpdateOffer{"2", "true"}));
  EXPECT_EQ(versionDocumentText(decodeVersionDocument(R"({"version":" 1.0 "})"), "version"),
            " 1.0 ");
}

// Arrays, bare strings, null and numbers are valid JSON but not objects. EXPECT_THROW wraps both
// decodeVersionDocument and updateOfferFrom, so the VersionDocumentError may come from either
// call.
TEST(UpdateOffer, ADocumentThatIsNoObjectIsAFailure) {
  for (const char* text : {"[1,2]", "\"1.0.0\"", "null", "3"}) {
    EXPECT_THROW(updateOfferFrom(decodeVersionDocument(text), "1.0.0"), VersionDocumentError)
        << text;
  }
}

// The given host is placed into a fixed https URL ending in /download/version.json.
TEST(UpdateOffer, TheDocumentLivesAtTheFixedPathOverHttps) {
  EXPECT_EQ(versionDocumentUrl("updates.example.org"),
            "https://updates.example.org/download/version.json");
}

// All four combinations of the two steps throwing are run. In each, both steps must run in order,
// and one line is written per throwing step.
TEST(PluginRegistrant, AThrowingStepWritesOneLineAndTheOthersStillRun) {
  struct Case {
    bool firstThrows;
    bool secondThrows;
  };
  for (const Case& c :
       {Case{true, false}, Case{false, true}, Case{true, true}, Case{false, false}}) {
    std::vector<std::string> lines;
    std::vector<std::string> ran;
    // Each step pairs a package name with a callable. The lambdas capture ran and the current case
    // by reference.
    const std::vector<PluginInstallStep> steps = {
        {"installed_version",
         [&] {
           ran.push_back("installed_version");
           if (c.firstThrows) throw std::runtime_error("no version resource");
         }},
        {"link_launcher",
         [&] {
           ran.push_back("link_launcher");
           // Throwing an int rather than a std::exception is why the expected line says "unknown
           // error" instead of a message.
           if (c.secondThrows) throw 7;
         }},
    };
    // The manifest file name passed here ends each reported line. Each line arrives as a
    // string_view and is copied into lines.
    runPluginInstallSteps(steps, "app_manifest.json",
                          [&](std::string_view line) { lines.emplace_back(line); });
    EXPECT_EQ(ran, (std::vector<std::string>{"installed_version", "link_launcher"}));
    std::vector<std::string> expected;
    if (c.firstThrows) {
      expected.push_back(
          "`installed_version` threw an error: no version resource. The app may not function as "
          "expected until you remove this plugin from app_manifest.json");
    }
    if (c.secondThrows) {
      expected.push_back(
          "`link_launcher` threw an error: unknown error. The app may not function as expected "
          "until you remove this plugin from app_manifest.json");
    }
    // When neither step throws, expected stays empty, so not a single line may be written.
    EXPECT_EQ(lines, expected);
  }
}

// The app's own step list must hold exactly two steps: the version reader first, then the link
// launcher. The manifest name must match the one used in the reported lines above.
TEST(PluginRegistrant, TheManifestListsTheVersionReaderThenTheLinkLauncher) {
  const auto& steps = appPluginInstallSteps();
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_EQ(steps[0].package, "installed_version");
  EXPECT_EQ(steps[1].package, "link_launcher");
  EXPECT_EQ(appManifestFileName(), "app_manifest.json");
}

}  // namespace
}  // namespace tovela::app
