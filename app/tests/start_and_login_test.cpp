// Start-up, the splash screen, the sign-in gate and the login screen.
#include <algorithm>

#include "app_test_support.h"
#include "home_page.h"
#include "login_page.h"
#include "shared_parts.h"
#include "tovela/controls/animated.h"
#include "tovela/controls/snack_bar_queue.h"
#include "tovela/controls/text_field.h"
#include "tovela/ui/basic_views.h"

namespace tovela::app::testing {
namespace {

using Start = AppScreenTest;
using Login = AppScreenTest;

// With a signed-in account, the splash stays until 1 ms short of kSplashDuration, and no sign-in
// stream is requested. At the full delay exactly one stream is made, and a spinner page shows
// first. Two more frames bring the home page.
TEST_F(Start, ShowsTheEnglishSplashForTheWholeDelayBeforeAskingForTheSignInState) {
  signInAs("uid-ana");
  tester.pumpView(MyApp());
  EXPECT_TRUE(shows("Tovela"));
  EXPECT_TRUE(shows("Your Private Family Space"));
  tester.pump(kSplashDuration - std::chrono::milliseconds(1));
  EXPECT_TRUE(shows("Your Private Family Space"));
  EXPECT_EQ(backend.authStreamsMade, 0);

  tester.pump(std::chrono::milliseconds(1));
  EXPECT_EQ(backend.authStreamsMade, 1);
  EXPECT_FALSE(tester.exists(find::byType<HomePage>())) << "the spinner page comes first";
  tester.pump();
  tester.pump();
  EXPECT_TRUE(tester.exists(find::byType<HomePage>()));
}

// Only the exact lower-case code "fa" selects the Persian subtitle and right-to-left direction.
// "FA" and "fas" get the English subtitle and left to right.
TEST_F(Start, TheSplashFollowsTheLanguageWithItsOwnTest) {
  struct Case {
    const char* code;
    const char* subtitle;
    ui::TextDirection direction;
  };
  const Case cases[] = {
      {"fa", "فضای خصوصی خانواده شما", ui::TextDirection::RightToLeft},
      {"en", "Your Private Family Space", ui::TextDirection::LeftToRight},
      {"FA", "Your Private Family Space", ui::TextDirection::LeftToRight},
      {"fas", "Your Private Family Space", ui::TextDirection::LeftToRight},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    tester.pumpView(SplashGate(locale::Locale(c.code), [](const locale::Locale&) {}));
    EXPECT_TRUE(shows("Tovela"));
    EXPECT_TRUE(shows(c.subtitle));
    const auto* direction = dynamic_cast<const ui::Directionality*>(
        &tester.findAll(find::byType<ui::Directionality>()).front()->view());
    ASSERT_NE(direction, nullptr);
    EXPECT_EQ(direction->direction(), c.direction);
    // Unmounting between cases makes each SplashGate mount fresh instead of updating the previous
    // one.
    tester.pumpView(nullptr);
  }
}

// Replacing the splash before its delay ends must leave the new view in place. When the delay
// ends, no stream may be requested and no uncaught error raised.
TEST_F(Start, ASplashThatWasTakenAwayStaysUntouchedWhenTheDelayEnds) {
  tester.pumpView(SplashGate(locale::Locale("en"), [](const locale::Locale&) {}));
  tester.pumpView(ui::RawText({.text = "elsewhere"}));
  tester.pump(kSplashDuration);
  EXPECT_TRUE(tester.exists(find::text("elsewhere")));
  EXPECT_EQ(backend.authStreamsMade, 0);
  EXPECT_TRUE(uncaught.empty());
}

// The fake backend fails its next initialise call. The detached main() must then mount no app, and
// the error reaches the uncaught list as the two bracketed parts followed by its message.
TEST_F(Start, AFailingBackendInitialisationMountsNothing) {
  backend.failNext(Call::Initialize, backendError("core", "unavailable", "no backend"));
  main().detach();
  tester.pump();
  tester.pump(kSplashDuration);
  EXPECT_FALSE(tester.exists(find::byType<MyApp>()));
  EXPECT_EQ(uncaught, std::vector<std::string>{"[core/unavailable] no backend"});
}

// hold keeps initialisation pending, so nothing is mounted until release. The two pumps after
// release let main finish and mount the root in English.
TEST_F(Start, EntryPointMountsTheRootInEnglishAfterTheInitialisation) {
  backend.hold(Call::Initialize);
  main().detach();
  tester.pump();
  EXPECT_FALSE(tester.exists(find::byType<MyApp>()));
  backend.release(Call::Initialize);
  tester.pump();
  tester.pump();
  EXPECT_EQ(root().currentLocale().languageCode(), "en");
  EXPECT_TRUE(shows("Your Private Family Space"));
}

// An error on the sign-in stream falls back to the login page without showing the error text.
TEST_F(Start, AnErrorOnTheSignInStateShowsTheLoginScreen) {
  signInAs("uid-ana");
  backend.authStreamError = backendError("auth", "unknown", "stream broke");
  startApp();
  EXPECT_TRUE(tester.exists(find::byType<LoginPage>()));
  EXPECT_FALSE(showsContaining("stream broke"));
}

// Neither signing in nor signing out shows a message. After sign-out, no visible text may contain
// "failed".
TEST_F(Start, SignInAndSignOutSwapTheScreensWithoutAnyMessage) {
  backend.addAccount("ana@example.org", "secret", "uid-ana");
  startApp();
  ASSERT_TRUE(tester.exists(find::byType<LoginPage>()));
  type("email", "ana@example.org");
  type("password", "secret");
  tester.tap(textView("Login"));
  settle();
  EXPECT_TRUE(tester.exists(find::byType<HomePage>()));
  EXPECT_TRUE(showsContaining("ana@example.org"));

  tester.tap(find::byKey(ui::Key("logout")));
  settle();
  EXPECT_TRUE(tester.exists(find::byType<LoginPage>()));
  const std::vector<std::string> texts = tester.visibleTexts();
  EXPECT_TRUE(std::none_of(texts.begin(), texts.end(),
                           [](const std::string& t) { return t.find("failed") != t.npos; }));
}

// Each language change, even to "fa" twice in a row, requests one new auth stream. The spinner
// page shows before the login page, and the new login page's email field is empty.
TEST_F(Start, AChangeOfLanguageGivesAFreshLoginScreenAfterTheSpinnerPage) {
  startApp();
  for (const char* code : {"en", "fa", "fa"}) {
    SCOPED_TRACE(code);
    type("email", "ana@example.org");
    ASSERT_EQ(fieldText("email"), "ana@example.org");
    const int streams = backend.authStreamsMade;
    root().changeLocale(locale::Locale(code));
    tester.pump();
    EXPECT_EQ(backend.authStreamsMade, streams + 1) << "every rebuild asks for a new stream";
    EXPECT_FALSE(tester.exists(find::byType<LoginPage>())) << "the spinner page comes first";
    settle();
    ASSERT_TRUE(tester.exists(find::byType<LoginPage>()));
    EXPECT_EQ(fieldText("email"), "");
  }
}

// ---- Login screen

TEST_F(Login, BlankFieldsAskForEverythingAndCallNothing) {
  struct Case {
    const char* email;
    const char* password;
  };
  // Text of only white space counts as blank. A blank email, a blank password and both empty each
  // raise the fill-all-fields message with the filled button still enabled. Register does the
  // same, and neither sign-in nor account creation reaches the backend.
  const Case cases[] = {{"   ", "secret"}, {"ana@example.org", "  "}, {"", ""}};
  startApp();
  int shown = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.email) + "|" + c.password);
    type("email", c.email);
    type("password", c.password);
    tester.tap(textView("Login"));
    tester.pump();
    ++shown;
    EXPECT_TRUE(shows("Please fill all fields"));
    EXPECT_TRUE(button(find::byType<controls::FilledButton>()).enabled());
    // Waiting out the display time clears the message, so the next case checks its own message.
    tester.pump(controls::kSnackBarDisplayTime);
  }
  tester.tap(textView("Register"));
  tester.pump();
  EXPECT_TRUE(shows("Please fill all fields"));
  EXPECT_TRUE(backend.signInCredentials.empty());
  EXPECT_TRUE(backend.createdCredentials.empty());
}

// Email and password are sent trimmed when registering and again when signing in, whether or not
// the typed password has outer spaces.
TEST_F(Login, TheTypedPasswordIsSentWithoutOuterSpacesAtBothCalls) {
  const std::pair<std::string, std::string> trimmed{"ana@example.org", "pass word"};
  startApp();
  type("email", "  ana@example.org ");
  type("password", "  pass word ");
  tester.tap(textView("Register"));
  settle();
  ASSERT_EQ(backend.createdCredentials.size(), 1u);
  EXPECT_EQ(backend.createdCredentials[0], trimmed);
  EXPECT_TRUE(tester.exists(find::byType<HomePage>())) << "no message, the gate switches";
  EXPECT_FALSE(showsContaining("failed"));

  // The account signs in with and without the spaces around its password.
  for (const char* typed : {"  pass word ", "pass word"}) {
    SCOPED_TRACE(std::string("'") + typed + "'");
    tester.tap(find::byKey(ui::Key("logout")));
    settle();
    ASSERT_TRUE(tester.exists(find::byType<LoginPage>()));
    type("email", "ana@example.org");
    type("password", typed);
    tester.tap(textView("Login"));
    settle();
    ASSERT_FALSE(backend.signInCredentials.empty());
    EXPECT_EQ(backend.signInCredentials.back(), trimmed);
    ASSERT_TRUE(tester.exists(find::byType<HomePage>()));
    EXPECT_FALSE(showsContaining("failed"));
  }
}

// hold keeps account creation pending. Both buttons are disabled, and the spinner replaces the
// filled button's "Login" label even though Register was pressed. A failure then re-enables the
// filled button.
TEST_F(Login, WhileARegistrationRunsOnlyTheSignInButtonSpinsAndBothAreDisabled) {
  startApp();
  type("email", "ana@example.org");
  type("password", "secret");
  backend.hold(Call::CreateAccount);
  tester.tap(textView("Register"));
  tester.pump();
  EXPECT_FALSE(button(find::byType<controls::FilledButton>()).enabled());
  EXPECT_FALSE(button(find::byType<controls::OutlinedButton>()).enabled());
  EXPECT_TRUE(tester.exists(
      find::descendant(find::byType<controls::FilledButton>(), find::byType<controls::Spinner>())));
  EXPECT_FALSE(shows("Login"));
  EXPECT_TRUE(shows("Register"));
  backend.fail(Call::CreateAccount, backendError("auth", "weak-password", "too short"));
  settle();
  EXPECT_TRUE(button(find::byType<controls::FilledButton>()).enabled());
}

// Each failure shows its message once: the button's localised failure text, then the service's
// bracketed code and its text. The typed email stays. The typed "wrong" does not match the stored
// "right", and registering an existing account fails.
TEST_F(Login, AFailureShowsOneMessageAndKeepsTheTypedTexts) {
  struct Case {
    const char* button;
    const char* code;
    const char* message;
  };
  const Case cases[] = {
      {"Login", "en", "Login failed: [auth/invalid-credential] wrong e-mail or password"},
      {"Register", "en", "Register failed: [auth/email-already-in-use] the account exists"},
      {"ورود", "fa", "ورود با خطا مواجه شد: [auth/invalid-credential] wrong e-mail or password"},
  };
  backend.addAccount("ana@example.org", "right", "uid-ana");
  startApp();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    changeLanguage(c.code);
    settle();
    type("email", "ana@example.org");
    type("password", "wrong");
    tester.tap(textView(c.button));
    settle();
    // A count of exactly 1 rules out the message being queued twice.
    EXPECT_EQ(tester.count(textView(c.message)), 1u);
    EXPECT_TRUE(button(find::byType<controls::FilledButton>()).enabled());
    EXPECT_EQ(fieldText("email"), "ana@example.org");
    tester.pump(controls::kSnackBarDisplayTime);
    settle();
  }
}

// A sign-in is held across a language change, and the rebuilt login page starts empty and enabled.
// A failure completing afterwards shows no message and leaves nothing uncaught. A success still
// switches to the home page.
TEST_F(Login, ALanguageChangeWhileAnAttemptWaitsDropsItsFailureButNotItsSuccess) {
  backend.addAccount("ana@example.org", "secret", "uid-ana");
  startApp();
  type("email", "ana@example.org");
  type("password", "wrong");
  backend.hold(Call::SignIn);
  tester.tap(textView("Login"));
  tester.pump();
  changeLanguage("en");
  settle();
  ASSERT_TRUE(tester.exists(find::byType<LoginPage>()));
  EXPECT_EQ(fieldText("email"), "") << "the new screen starts empty";
  EXPECT_TRUE(button(find::byType<controls::FilledButton>()).enabled());
  backend.release(Call::SignIn);
  settle();
  EXPECT_FALSE(showsContaining("Login failed"));
  EXPECT_TRUE(uncaught.empty());

  type("email", "ana@example.org");
  type("password", "secret");
  backend.hold(Call::SignIn);
  tester.tap(textView("Login"));
  tester.pump();
  changeLanguage("fa");
  settle();
  backend.release(Call::SignIn);
  settle();
  EXPECT_TRUE(tester.exists(find::byType<HomePage>()));
}

// The password field's obscuring starts as Obscured, and each tap on the eye button inside that
// field flips it.
TEST_F(Login, ThePasswordStartsHiddenAndTheEyeTogglesIt) {
  startApp();
  auto obscuring = [&] {
    return dynamic_cast<const controls::TextField&>(
               tester.findOne(find::byKey(ui::Key("password"))).view())
        .props()
        .obscuring;
  };
  EXPECT_EQ(obscuring(), ui::TextObscuring::Obscured);
  const Finder eye =
      find::descendant(find::byKey(ui::Key("password")), find::byType<controls::IconButton>());
  tester.tap(eye);
  tester.pump();
  EXPECT_EQ(obscuring(), ui::TextObscuring::Visible);
  tester.tap(eye);
  tester.pump();
  EXPECT_EQ(obscuring(), ui::TextObscuring::Obscured);
}

// Enter in a field submits nothing: no sign-in call and no validation message.
TEST_F(Login, PressingEnterInAFieldStartsNothing) {
  startApp();
  type("email", "ana@example.org");
  type("password", "secret");
  tester.sendKey(ui::LogicalKey::Enter);
  settle();
  EXPECT_TRUE(backend.signInCredentials.empty());
  EXPECT_FALSE(shows("Please fill all fields"));
}

// The subtitle, the field labels and the button order follow the language. In Persian the row runs
// right to left, so the English button sits right of the Persian one.
TEST_F(Login, SubtitleAndDirectionFollowThePersianTest) {
  struct Case {
    const char* code;
    const char* subtitle;
    const char* emailLabel;
    bool englishAtLeft;
  };
  const Case cases[] = {
      {"en", "Sign in to your private family space", "Email", true},
      {"fa", "ورود به فضای خصوصی خانواده", "ایمیل", false},
  };
  startApp();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    changeLanguage(c.code);
    settle();
    EXPECT_TRUE(shows(c.subtitle));
    EXPECT_TRUE(shows("Tovela"));
    EXPECT_TRUE(tester.exists(find::text(c.emailLabel))) << "the field labels follow too";
    EXPECT_EQ(tester.rectOf(textView("English")).x < tester.rectOf(textView("فارسی")).x,
              c.englishAtLeft)
        << "right to left: English stands on the right";
  }
}

// Selection matches only the exact "fa" code, so "FA" and "fas" select English. Tapping either
// button calls the handler with its code, even when that button is already selected.
TEST_F(Login, TheLanguageButtonsSelectByTheExactCodeAndAlwaysCallTheHandler) {
  struct Case {
    const char* code;
    bool persianSelected;
  };
  const Case cases[] = {{"fa", true}, {"en", false}, {"FA", false}, {"fas", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    std::vector<std::string> asked;
    tester.pumpView(LanguageSwitcher(locale::Locale(c.code), [&](const locale::Locale& l) {
      asked.push_back(l.languageCode());
    }));
    const auto buttons = tester.findAll(find::byType<_LangButton>());
    ASSERT_EQ(buttons.size(), 2u);
    // buttons[0] is taken as the English button and buttons[1] as the Persian one, in the order
    // findAll returns them.
    EXPECT_EQ(dynamic_cast<const _LangButton&>(buttons[0]->view()).selected(), !c.persianSelected);
    EXPECT_EQ(dynamic_cast<const _LangButton&>(buttons[1]->view()).selected(), c.persianSelected);
    tester.tap(textView("English"));
    tester.tap(textView("فارسی"));
    EXPECT_EQ(asked, (std::vector<std::string>{"en", "fa"}));
    tester.pumpView(nullptr);
  }
}

}  // namespace
}  // namespace tovela::app::testing
