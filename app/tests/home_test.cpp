// The home screen, its families list, creating and joining families, and the
// update check.
#include <algorithm>

#include "app_test_support.h"
#include "home_page.h"
#include "login_page.h"
#include "tovela/controls/animated.h"
#include "tovela/controls/app_shell.h"
#include "tovela/controls/dialog_service.h"
#include "tovela/controls/snack_bar_queue.h"
#include "tovela/controls/stream_view.h"
#include "tovela/ui/basic_views.h"
#include "update_offer.h"

namespace tovela::app::testing {
namespace {

using codec::Value;
using packages::FieldMap;

// Fixture for the home screen tests: it signs in, builds family records and presses buttons, and
// Families and UpdateCheck alias it so the tests group by topic while sharing these helpers.
class Home : public AppScreenTest {
 protected:
  // Signs in as uid-ana with the given address (nullopt tests the dash fallback), starts the app
  // and settles; if the home page is missing, the assertion fails the test here, before later
  // lookups on it.
  void startSignedIn(std::optional<std::string> email = "ana@example.org") {
    signInAs("uid-ana", std::move(email));
    startApp();
    settle();
    ASSERT_TRUE(tester.exists(find::byType<HomePage>()));
  }
  // The page's state object, through which tests read the creating and joining flags or call
  // createFamily and joinFamily directly.
  _HomePageState& home() { return tester.state<_HomePageState>(find::byType<HomePage>()); }
  // Builds a family whose memberCount equals the length of its members list, so {"uid-bo",
  // "uid-ana"} gives 2; tests that need fields that disagree or are missing build the map by hand.
  FieldMap family(const std::string& name, const std::string& owner,
                  std::vector<std::string> members, const std::string& code) {
    codec::List list;
    for (auto& m : members) list.push_back(Value(m));
    return {{"name", Value(name)},
            {"ownerId", Value(owner)},
            {"members", Value(list)},
            {"memberCount", Value(static_cast<int64_t>(members.size()))},
            {"inviteCode", Value(code)}};
  }
  // Taps and pumps a single frame without settling, so a test can still see the flags and spinners
  // while a held backend call is waiting.
  void press(const std::string& label) {
    tester.tap(textView(label));
    tester.pump();
  }
  // Pumps three snack-bar display times so queued messages time out, then settles; without this a
  // later shows() could match a message left from an earlier step.
  void dismissMessages() {
    tester.pump(controls::kSnackBarDisplayTime * 3);
    settle();
  }
};

using Families = Home;
using UpdateCheck = Home;

// At a window of 800 the create and join cards share a row, at 799 they stack; windows wider than
// kHomeColumnMaxWidth centre the column, starting at (window - max) / 2.
TEST_F(Home, TheCardsStandSideBySideFromABodyOf800AndTheColumnStops980Wide) {
  struct Case {
    float window;
    bool sideBySide;
  };
  startSignedIn();
  // Side by side means both fields have the same top y and create lies left of join; stacked cards
  // fail both checks.
  for (const Case& c : {Case{800, true}, Case{799, false}, Case{1400, true}}) {
    SCOPED_TRACE(c.window);
    tester.setWindowSize({c.window, 900});
    settle();
    const ui::Rect create = tester.rectOf(find::byKey(ui::Key("familyName")));
    const ui::Rect join = tester.rectOf(find::byKey(ui::Key("inviteCode")));
    EXPECT_EQ(create.y == join.y, c.sideBySide);
    EXPECT_EQ(create.x < join.x, c.sideBySide);
    const ui::Rect welcome = tester.rectOf(textView("Welcome back"));
    // Only a window wider than the cap centres the column; the welcome text must then start at
    // least one side padding in from the column's start and lie less than 80 past it.
    if (c.window > kHomeColumnMaxWidth) {
      const float columnStart = (c.window - kHomeColumnMaxWidth) / 2;
      EXPECT_GE(welcome.x, columnStart + kHomeSidePadding);
      EXPECT_LT(welcome.x, columnStart + 80);
    }
  }
}

// Holding the HTTP get keeps the update check in flight so its "Checking updates" chip can be
// seen; with no address the card shows a dash.
TEST_F(Home, TheWelcomeCardShowsTheAddressOrADashAndTheCheckChip) {
  backend.hold(Call::HttpGet);
  startSignedIn(std::nullopt);
  EXPECT_TRUE(shows("Logged in as: -"));
  EXPECT_TRUE(shows("Checking updates"));
  EXPECT_TRUE(shows("Private family space"));
  backend.release(Call::HttpGet);
  settle();
  EXPECT_TRUE(shows("App ready"));
}

// Four records: one with only members, one with an empty name and a memberCount of 3 beside a
// single member, one Ana belongs to, and one she is not in, which must not appear.
TEST_F(Home, FamilyCardsFallBackForMissingFieldsAndBadgeTheOwner) {
  backend.addRecord({{"members", Value(codec::List{Value("uid-ana")})}});
  backend.addRecord({{"name", Value("")},
                     {"ownerId", Value("uid-ana")},
                     {"members", Value(codec::List{Value("uid-ana")})},
                     {"memberCount", Value(3)},
                     {"inviteCode", Value("TVL-AAAAAA")}});
  backend.addRecord(family("Norvani", "uid-bo", {"uid-bo", "uid-ana"}, "TVL-BBBBBB"));
  backend.addRecord(family("Elsewhere", "uid-bo", {"uid-bo"}, "TVL-CCCCCC"));
  startSignedIn();
  settle();
  EXPECT_FALSE(shows("Elsewhere"));
  const std::vector<std::string> texts = tester.visibleTexts();
  // Position of a text in the visible order, used to compare how the cards are ordered; a missing
  // text adds a failure and yields the end index.
  auto at = [&](const std::string& t) {
    const auto found = std::find(texts.begin(), texts.end(), t);
    EXPECT_TRUE(found != texts.end()) << "\"" << t << "\" is not shown";
    return found - texts.begin();
  };
  // Newest first: Norvani, the one with an empty name, then the one without fields.
  EXPECT_LT(at("Norvani"), at("Members: 3"));
  EXPECT_LT(at("Members: 3"), at("Unnamed Family"));
  // Only the record with no name field falls back to "Unnamed Family"; the empty name is drawn as
  // an empty title inside its card.
  EXPECT_EQ(tester.count(textView("Unnamed Family")), 1u) << "only a missing name falls back";
  EXPECT_EQ(tester.count(find::descendant(find::byType<AppCard>(), textView(""))), 1u)
      << "an empty name is an empty title";
  EXPECT_TRUE(shows("Members: 0"));
  EXPECT_TRUE(shows("Invite code: -"));
  EXPECT_TRUE(shows("Invite code: TVL-AAAAAA"));
  // The single owner badge is for the empty-name record owned by uid-ana; Norvani, owned by
  // uid-bo, and the record with no ownerId both get Member.
  EXPECT_EQ(tester.count(textView("Owner")), 1u);
  EXPECT_EQ(tester.count(textView("Member")), 2u) << "no ownerId gives the member badge";

  // A family written elsewhere appears at the top without any press.
  backend.addRecord(family("Newest", "uid-bo", {"uid-bo", "uid-ana"}, "TVL-DDDDDD"));
  // Settling is enough because the fake's live queries deliver again after every change.
  settle();
  const std::vector<std::string> after = tester.visibleTexts();
  EXPECT_LT(std::find(after.begin(), after.end(), "Newest") - after.begin(),
            std::find(after.begin(), after.end(), "Norvani") - after.begin());
}

// Once the empty state is shown, live queries are made to fail; the language change builds a new
// screen whose fresh subscription receives the error, shown with its tag and code in brackets.
TEST_F(Home, AnEmptyListAndAFailingQueryHaveTheirOwnCards) {
  startSignedIn();
  settle();
  EXPECT_TRUE(shows("No families yet"));
  backend.failLiveQueries(backendError("database", "permission-denied", "no access"));
  changeLanguage("fa");
  settle();
  EXPECT_TRUE(shows("Error: [database/permission-denied] no access"));
}

// Starting in English, the first tap switches to Persian and the second back to English; each
// switch builds a new screen, so the typed family name is lost.
TEST_F(Home, TheToggleSwitchesBetweenTheTwoLanguagesAndResetsTheScreen) {
  startSignedIn();
  type("familyName", "Norvani");
  struct Case {
    const char* title;
    const char* code;
  };
  for (const Case& c : {Case{"خانه توولا", "fa"}, Case{"Tovela Home", "en"}}) {
    tester.tap(find::byKey(ui::Key("changeLanguage")));
    tester.pump();
    settle();
    EXPECT_TRUE(shows(c.title));
    EXPECT_EQ(root().currentLocale().languageCode(), c.code);
    EXPECT_EQ(fieldText("familyName"), "") << "a new screen with empty fields";
  }
  // Three requests: one from the first screen and one from each of the two screens the toggles
  // built.
  EXPECT_EQ(backend.requestedUrls.size(), 3u) << "each new home screen checks again";
}

// In Persian the layout runs right to left, so the create card, at the start edge, sits right of
// join, and the app bar's toggle sits right of logout.
TEST_F(Home, TheScreenReadsInTheDirectionOfItsLanguage) {
  struct Case {
    const char* code;
    bool createAtLeft;
  };
  startSignedIn();
  for (const Case& c : {Case{"fa", false}, Case{"en", true}}) {
    SCOPED_TRACE(c.code);
    changeLanguage(c.code);
    settle();
    const ui::Rect create = tester.rectOf(find::byKey(ui::Key("familyName")));
    const ui::Rect join = tester.rectOf(find::byKey(ui::Key("inviteCode")));
    EXPECT_EQ(create.x < join.x, c.createAtLeft) << "the create card stands at the start edge";
    const ui::Rect toggle = tester.rectOf(find::byKey(ui::Key("changeLanguage")));
    const ui::Rect logout = tester.rectOf(find::byKey(ui::Key("logout")));
    EXPECT_EQ(toggle.x < logout.x, c.createAtLeft) << "the app bar's actions follow";
  }
}

// Pumps HomePage directly with nobody signed in, once per language; the page holds only the
// no-user text, centred at 500, 400, with no app bar and no fields.
TEST_F(Home, NobodySignedInGivesAPageWithOnlyTheNoUserText) {
  struct Case {
    const char* code;
    const char* text;
  };
  for (const Case& c : {Case{"en", "No user found"}, Case{"fa", "کاربری پیدا نشد"}}) {
    SCOPED_TRACE(c.code);
    const locale::Locale language(c.code);
    tester.pumpView(controls::AppShell({
        .locale = language,
        .supportedLocales = {locale::Locale("en"), locale::Locale("fa")},
        .home = HomePage(language, [](const locale::Locale&) {}),
        .debugBanner = controls::DebugBanner::Hidden,
    }));
    settle();
    EXPECT_EQ(tester.visibleTexts(), std::vector<std::string>{c.text});
    const auto line = drawnLine(c.text);
    ASSERT_TRUE(line);
    EXPECT_NEAR(line->origin.x + line->width / 2, 500, 1) << "in the middle of the page";
    EXPECT_NEAR(line->origin.y + line->height / 2, 400, 1);
    EXPECT_FALSE(tester.exists(find::byType<controls::IconButton>())) << "no app bar";
    EXPECT_FALSE(tester.exists(find::byType<controls::TextField>()));
    // Pumping nullptr removes the tree so the next language starts from a fresh view.
    tester.pumpView(nullptr);
  }
}

// A blank name is refused before any backend call; a valid name is trimmed only at its ends, so
// the double space inside "Norvani  Family" is stored.
TEST_F(Families, CreatingStoresTheTrimmedNameWithTheCreatorAsOnlyMember) {
  startSignedIn();
  type("familyName", "   ");
  press("Create Family");
  EXPECT_TRUE(shows("Please enter a family name"));
  EXPECT_FALSE(home().creating());
  // No get means validation stopped before the read that checks whether the invite code is free.
  EXPECT_EQ(backend.calls(Call::Get), 0);
  dismissMessages();

  type("familyName", "  Norvani  Family ");
  // Holding add keeps the create operation running, so the disabled button and the list's spinner
  // can be checked.
  backend.hold(Call::Add);
  const int queriesBefore = backend.liveQueriesMade;
  press("Create Family");
  EXPECT_TRUE(home().creating());
  EXPECT_GT(backend.liveQueriesMade, queriesBefore) << "each redraw subscribes the list anew";
  EXPECT_TRUE(
      tester.exists(find::descendant(find::byType<controls::StreamView<packages::QuerySnapshot>>(),
                                     find::byType<controls::Spinner>())));
  EXPECT_FALSE(button(find::byType<controls::FilledButton>()).enabled());
  // Settling before the release shows that the held add does not complete on its own.
  settle();
  backend.release(Call::Add);
  settle();
  ASSERT_EQ(backend.records().size(), 1u);
  const FieldMap& stored = backend.records()[0].fields;
  EXPECT_EQ(stored.at("name"), Value("Norvani  Family"));
  EXPECT_EQ(stored.at("ownerId"), Value("uid-ana"));
  EXPECT_EQ(stored.at("members"), Value(codec::List{Value("uid-ana")}));
  EXPECT_EQ(stored.at("memberCount"), Value(1));
  EXPECT_EQ(stored.at("createdAt").kind(), codec::Kind::Timestamp);
  // The app draws the invite code itself, so the test reads it back from the stored record to
  // build the expected message.
  const std::string code = stored.at("inviteCode").asString();
  EXPECT_TRUE(shows("Family created. Invite code: " + code));
  EXPECT_FALSE(home().creating());
  EXPECT_TRUE(shows("Norvani  Family")) << "the live list shows it without a press";
  EXPECT_TRUE(shows("Owner"));
}

// Holding the get lets the test store a record with the first drawn code before the read answers;
// the app must then draw a second code and store the family with that one.
TEST_F(Families, ACodeInUseIsDrawnAgainAndAFailingReadWritesNothing) {
  startSignedIn();
  type("familyName", "Norvani");
  backend.hold(Call::Get);
  press("Create Family");
  ASSERT_EQ(backend.queriedInviteCodes.size(), 1u);
  const std::string firstCode = backend.queriedInviteCodes[0];
  // Someone else holds the first code by the time the read is answered.
  backend.addRecord(family("Other", "uid-bo", {"uid-bo"}, firstCode));
  backend.release(Call::Get);
  settle();
  ASSERT_EQ(backend.queriedInviteCodes.size(), 2u);
  EXPECT_NE(backend.queriedInviteCodes[1], firstCode);
  ASSERT_EQ(backend.records().size(), 2u);
  // Index 1 is the new family, because "Other" was added first.
  EXPECT_EQ(backend.records()[1].fields.at("inviteCode"), Value(backend.queriedInviteCodes[1]));
  dismissMessages();

  type("familyName", "Second");
  // failNext fails the code check at once, so no record is written and the name field keeps its
  // text.
  backend.failNext(Call::Get, backendError("database", "unavailable", "offline"));
  press("Create Family");
  settle();
  EXPECT_TRUE(shows("Create family failed: [database/unavailable] offline"));
  EXPECT_EQ(backend.records().size(), 2u);
  EXPECT_EQ(fieldText("familyName"), "Second") << "the field keeps its text";
  EXPECT_FALSE(home().creating());
}

// The lookup trims and upper-cases the typed code: a blank code is refused before any query,
// "AB23CD" and "TVL- AB23CD" match nothing, and "  tvl-ab23cd " becomes TVL-AB23CD.
TEST_F(Families, JoiningLooksTheCodeUpTrimmedAndUpperCased) {
  const std::string id = backend.addRecord(family("Norvani", "uid-bo", {"uid-bo"}, "TVL-AB23CD"));
  startSignedIn();
  struct Case {
    const char* typed;
    const char* message;
  };
  const Case refused[] = {
      {"  ", "Please enter an invite code"},
      {"AB23CD", "Invite code not found"},
      {"TVL- AB23CD", "Invite code not found"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.typed);
    type("inviteCode", c.typed);
    press("Join Family");
    settle();
    EXPECT_TRUE(shows(c.message));
    EXPECT_FALSE(home().joining());
    dismissMessages();
  }
  // A refused code stays in the field, so after the loop it holds the last text typed.
  EXPECT_EQ(fieldText("inviteCode"), "TVL- AB23CD") << "a code that matched nothing stays";

  type("inviteCode", "  tvl-ab23cd ");
  press("Join Family");
  settle();
  EXPECT_EQ(backend.queriedInviteCodes.back(), "TVL-AB23CD");
  EXPECT_TRUE(shows("Joined family: Norvani"));
  // The join appends uid-ana after uid-bo and raises memberCount from 1 to 2.
  EXPECT_EQ(backend.record(id)->fields.at("memberCount"), Value(2));
  EXPECT_EQ(backend.record(id)->fields.at("members"),
            Value(codec::List{Value("uid-bo"), Value("uid-ana")}));
  EXPECT_EQ(fieldText("inviteCode"), "") << "the field is emptied";
  EXPECT_TRUE(shows("Member")) << "the list shows the family without a press";
  dismissMessages();

  // Joining again is refused as already a member before any write, so Update stays at one call and
  // the field keeps its text.
  type("inviteCode", "TVL-AB23CD");
  press("Join Family");
  settle();
  EXPECT_TRUE(shows("You are already in this family"));
  EXPECT_EQ(backend.calls(Call::Update), 1);
  EXPECT_EQ(fieldText("inviteCode"), "TVL-AB23CD");
}

// Three shapes of "members": with none, the join writes a list of uid-ana and a count of 1; with
// null, the fake refuses the write as the service would; with a string, the app refuses before
// writing.
TEST_F(Families, TheMembersFieldDecidesWhetherAJoinCanBeWritten) {
  struct Case {
    std::optional<Value> members;
    const char* message;
    int64_t countAfter;
    Value membersAfter;
  };
  const Case cases[] = {
      {std::nullopt, "Joined family: Norvani", 1, Value(codec::List{Value("uid-ana")})},
      // The service refuses to join a record whose "members" is null.
      {Value(nullptr),
       "Join family failed: [database/permission-denied] the family's \"members\" is not an array",
       0, Value(nullptr)},
      {Value("uid-ana"),
       "Join family failed: the family's \"members\" field holds a string, not an array", 0,
       Value("uid-ana")},
  };
  startSignedIn();
  int n = 0;
  for (const Case& c : cases) {
    // Each case gets its own code, TVL-MMMMM0 through TVL-MMMMM2, so a lookup finds only that
    // case's record.
    const std::string code = "TVL-MMMMM" + std::to_string(n++);
    SCOPED_TRACE(c.message);
    FieldMap fields{
        {"name", Value("Norvani")}, {"inviteCode", Value(code)}, {"memberCount", Value(0)}};
    if (c.members) fields["members"] = *c.members;
    const std::string id = backend.addRecord(fields);
    type("inviteCode", code);
    press("Join Family");
    settle();
    EXPECT_TRUE(shows(c.message));
    const FieldMap& after = backend.record(id)->fields;
    EXPECT_EQ(after.at("memberCount"), Value(c.countAfter));
    const auto members = after.find("members");
    ASSERT_TRUE(members != after.end()) << "the join writes \"members\"";
    EXPECT_EQ(members->second, c.membersAfter);
    EXPECT_FALSE(home().joining());
    dismissMessages();
  }
}

// Each backend step of the two operations fails once; the message names the operation, the field
// keeps its text, both flags clear, and the records stay unchanged.
TEST_F(Families, AFailingQueryUpdateOrAddIsReportedAndTheFieldKeepsItsText) {
  struct Case {
    const char* field;
    const char* typed;
    const char* button;
    Call failing;
    const char* message;
  };
  const Case cases[] = {
      {"inviteCode", "TVL-AB23CD", "Join Family", Call::Get,
       "Join family failed: [database/unavailable] offline"},
      {"inviteCode", "TVL-AB23CD", "Join Family", Call::Update,
       "Join family failed: [database/unavailable] offline"},
      {"familyName", "Mine", "Create Family", Call::Add,
       "Create family failed: [database/unavailable] offline"},
  };
  const std::string id = backend.addRecord(family("Norvani", "uid-bo", {"uid-bo"}, "TVL-AB23CD"));
  const FieldMap before = backend.record(id)->fields;
  startSignedIn();
  for (const Case& c : cases) {
    // The trace shows the enum's index for the failing call: 4 for Get, 6 for Update, 5 for Add.
    SCOPED_TRACE(c.message + std::string(" at call ") + std::to_string(static_cast<int>(c.failing)));
    type(c.field, c.typed);
    backend.failNext(c.failing, backendError("database", "unavailable", "offline"));
    press(c.button);
    settle();
    EXPECT_TRUE(shows(c.message));
    EXPECT_EQ(fieldText(c.field), c.typed);
    EXPECT_FALSE(home().joining());
    EXPECT_FALSE(home().creating());
    ASSERT_EQ(backend.records().size(), 1u) << "nothing is added";
    EXPECT_EQ(backend.record(id)->fields, before) << "nothing is changed";
    dismissMessages();
  }
}

// Runs create and join on a context above the app shell, where showing any message throws; after
// the held read is released, the flag must clear and that throw must be recorded once in uncaught.
TEST_F(Families, AFailureMessageThatCannotBeShownStillClearsTheFlagAndLeavesTheOperation) {
  using Operation = async::Task<> (_HomePageState::*)(ui::BuildContext, packages::AuthUser);
  struct Case {
    const char* name;
    Operation operation;
    bool (_HomePageState::*flag)() const;
  };
  const Case cases[] = {
      {"create", &_HomePageState::createFamily, &_HomePageState::creating},
      {"join", &_HomePageState::joinFamily, &_HomePageState::joining},
  };
  startSignedIn();
  type("familyName", "Mine");
  type("inviteCode", "TVL-NOPE00");
  // Above the app shell there is no snack-bar host: every message there throws.
  const ui::BuildContext noShell = root().context();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uncaught.clear();
    backend.hold(Call::Get);
    (home().*c.operation)(noShell, packages::AuthUser{"uid-ana", "ana@example.org"}).detach();
    settle();
    // A flag that is still set while the get is held shows the operation got past its input
    // checks.
    EXPECT_TRUE((home().*c.flag)()) << "the operation got past its input test";
    backend.release(Call::Get);
    settle();
    EXPECT_FALSE((home().*c.flag)());
    EXPECT_EQ(uncaught, std::vector<std::string>{"SnackBarHost used outside an AppShell"});
  }
}

// Create waits on add and join waits on update, so both run at once, each disabling its own button
// and showing its own spinner; releasing update ends only the join.
TEST_F(Families, CreatingAndJoiningRunTogetherEachWithItsOwnSpinner) {
  backend.addRecord(family("Norvani", "uid-bo", {"uid-bo"}, "TVL-AB23CD"));
  startSignedIn();
  type("familyName", "Mine");
  type("inviteCode", "TVL-AB23CD");
  backend.hold(Call::Add);
  backend.hold(Call::Update);
  press("Create Family");
  settle();
  press("Join Family");
  settle();
  EXPECT_TRUE(home().creating());
  EXPECT_TRUE(home().joining());
  EXPECT_FALSE(button(find::byType<controls::FilledButton>()).enabled());
  EXPECT_FALSE(button(find::byType<controls::OutlinedButton>()).enabled());
  EXPECT_EQ(tester.count(find::byType<controls::Spinner>()), 2u);
  backend.release(Call::Update);
  settle();
  EXPECT_FALSE(home().joining());
  EXPECT_TRUE(home().creating());
  backend.release(Call::Add);
  settle();
  EXPECT_FALSE(home().creating());
}

// The language change replaces the home screen while add and update are held; once released, both
// writes land, but the screen they started on is gone, so no message shows and nothing reaches
// uncaught.
TEST_F(Families, AnOperationWhoseScreenWentAwayFinishesItsWriteSilently) {
  const std::string id = backend.addRecord(family("Norvani", "uid-bo", {"uid-bo"}, "TVL-AB23CD"));
  startSignedIn();
  type("familyName", "Mine");
  type("inviteCode", "TVL-AB23CD");
  backend.hold(Call::Add);
  backend.hold(Call::Update);
  press("Create Family");
  settle();
  press("Join Family");
  settle();
  changeLanguage("en");
  settle();
  backend.release(Call::Add);
  backend.release(Call::Update);
  settle();
  EXPECT_EQ(backend.records().size(), 2u);
  EXPECT_EQ(backend.record(id)->fields.at("memberCount"), Value(2));
  EXPECT_FALSE(showsContaining("Family created"));
  EXPECT_FALSE(showsContaining("Joined family"));
  // home() now gives the new screen's state, which never started either operation.
  EXPECT_FALSE(home().creating());
  EXPECT_FALSE(home().joining());
  EXPECT_EQ(fieldText("familyName"), "");
  EXPECT_TRUE(uncaught.empty());
}

// The offer appears only for status 200 with a JSON object whose version differs from the
// installed one and which has an apk_url; later cases are a missing URL, other statuses, bodies
// that are not JSON or not objects, deep nesting, and an oversized body.
TEST_F(UpdateCheck, OffersTheDialogOnlyForAnOkDocumentThatNamesAnotherVersion) {
  struct Case {
    int status;
    std::string body;
    bool offered;
  };
  const std::string offer = R"({"version":"1.2.0","apk_url":"https://dl.example.org/t.apk")";
  const Case cases[] = {
      {200, offer + "}", true},
      {200, R"({"version":"1.0.0","apk_url":"https://dl.example.org/t.apk"})", false},
      {200, R"({"version":"1.2.0"})", false},
      {404, offer + "}", false},
      {500, "", false},
      {204, "", false},
      {200, "not json", false},
      {200, "[1,2]", false},
      // Hostile: nested thirty thousand deep (its text form would overflow the stack), and
      // an offer padded beyond what a version document needs.
      {200, R"({"version":)" + std::string(30000, '[') + std::string(30000, ']') +
                R"(,"apk_url":"u"})",
       false},
      {200, offer + R"(,"padding":")" + std::string(kVersionDocumentMaxBytes, ' ') + R"("})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body.substr(0, 80));
    backend.versionResponse = versionDocument(c.body, c.status);
    // Each case signs in anew; at its end the view is removed and the user signed out so the next
    // start begins fresh.
    startSignedIn();
    settle();
    EXPECT_EQ(shows("New update available"), c.offered);
    EXPECT_TRUE(shows("App ready"));
    if (c.offered) {
      EXPECT_TRUE(shows("New version: 1.2.0\nCurrent version: 1.0.0"));
      tester.tap(textView("Later"));
      settle();
      EXPECT_FALSE(shows("New update available"));
    }
    tester.pumpView(nullptr);
    backend.setSignedIn(std::nullopt);
  }
  // No case opened a link, since the offered case closes with Later.
  EXPECT_TRUE(links->opened.empty());
  EXPECT_EQ(backend.requestedUrls.front(),
            "https://" TOVELA_TEST_UPDATE_HOST "/download/version.json");
}

// A reader that fails ends the check before any request; then, with a reader but a failing
// request, a new screen still reaches "App ready" without an offer or uncaught error.
TEST_F(UpdateCheck, AFailingReaderOrNetworkEndsTheCheckQuietly) {
  packages::InstalledVersionReader::setInstance(std::make_unique<FakeVersionReader>(std::nullopt));
  startSignedIn();
  settle();
  EXPECT_TRUE(shows("App ready"));
  EXPECT_TRUE(backend.requestedUrls.empty());
  packages::InstalledVersionReader::setInstance(std::make_unique<FakeVersionReader>("1.0.0"));
  backend.versionResponse.reset();
  changeLanguage("en");
  settle();
  EXPECT_TRUE(shows("App ready"));
  EXPECT_FALSE(shows("New update available"));
  EXPECT_TRUE(uncaught.empty());
}

// Logging out while the held request waits replaces home with the login page; the late response
// must not open a dialog.
TEST_F(UpdateCheck, ACheckWhoseScreenWentAwayShowsNoDialog) {
  backend.versionResponse =
      versionDocument(R"({"version":"1.2.0","apk_url":"https://dl.example.org/t.apk"})");
  backend.hold(Call::HttpGet);
  startSignedIn();
  tester.tap(find::byKey(ui::Key("logout")));
  settle();
  ASSERT_TRUE(tester.exists(find::byType<LoginPage>()));
  backend.release(Call::HttpGet);
  settle();
  EXPECT_FALSE(shows("New update available"));
  EXPECT_TRUE(uncaught.empty());
}

// Tapping the barrier closes the dialog without checking the link; Download then checks each time
// but opens only when the launcher reports it can.
TEST_F(UpdateCheck, DownloadOpensTheLinkOnlyWhenTheSystemCanAndTheBarrierOnlyCloses) {
  backend.versionResponse =
      versionDocument(R"({"version":"1.2.0","apk_url":"https://dl.example.org/t.apk"})");
  startSignedIn();
  settle();
  ASSERT_TRUE(shows("New update available"));
  tester.tapAt({5, 5});
  settle();
  EXPECT_FALSE(shows("New update available"));
  EXPECT_TRUE(links->checked.empty());

  // Each language change builds a new home screen, which checks again and offers the dialog
  // afresh.
  for (bool canOpen : {false, true}) {
    links->canOpen = canOpen;
    changeLanguage("en");
    settle();
    ASSERT_TRUE(shows("New update available")) << "a new home screen offers again";
    tester.tap(textView("Download update"));
    settle();
    EXPECT_FALSE(shows("New update available"));
  }
  EXPECT_EQ(links->checked.size(), 2u);
  EXPECT_EQ(links->opened, std::vector<std::string>{"https://dl.example.org/t.apk"});
}

// In Persian the dialog uses the Persian texts, is drawn right to left, and its first action,
// Later, stands right of Download.
TEST_F(UpdateCheck, ThePersianDialogUsesThePersianTexts) {
  backend.versionResponse =
      versionDocument(R"({"version":"1.2.0","apk_url":"https://dl.example.org/t.apk"})");
  startSignedIn();
  settle();
  tester.tap(textView("Later"));
  changeLanguage("fa");
  settle();
  EXPECT_TRUE(shows("نسخه جدید در دسترس است"));
  EXPECT_TRUE(shows("نسخه جدید: 1.2.0\nنسخه فعلی: 1.0.0"));
  EXPECT_TRUE(shows("بعداً"));
  EXPECT_EQ(drawnDirection("نسخه جدید در دسترس است"), ui::TextDirection::RightToLeft);
  EXPECT_GT(tester.rectOf(textView("بعداً")).x, tester.rectOf(textView("دانلود به‌روزرسانی")).x)
      << "right to left: the first action stands on the right";
}

}  // namespace
}  // namespace tovela::app::testing
