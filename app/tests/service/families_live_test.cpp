// The app's screens against the real backend service: the packages, the channel
// messages through the in-process engine, the native halves and the kit.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "app_backend.h"
#include "authentication_plugin.h"
#include "backend_core_plugin.h"
#include "document_database_plugin.h"
#include "home_page.h"
#include "login_page.h"
#include "main.h"
#include "splash_gate.h"
#include "tovela/backend_testing/service_suite.h"
#include "tovela/controls/text.h"
#include "tovela/locale/locale_data.h"
#include "tovela/packages/installed_version.h"
#include "tovela/plugins/backend_host.h"
#include "tovela/plugins/in_process_engine.h"
#include "tovela/testing/view_tester.h"

namespace tovela::app {
namespace {

namespace find = tovela::testing::find;
using namespace std::chrono_literals;

using tovela::testing::Finder;

// Matches a text control whose whole text equals the given text. The dynamic_cast gives null for
// every other kind of view, so such elements never match.
Finder textView(std::string text) {
  return Finder("text view", [text](const ui::Element& element) {
    const auto* view = dynamic_cast<const controls::Text*>(&element.view());
    return view && view->text() == text;
  });
}
// Like textView, but matches when the text contains the part. This suits messages that end in a
// value known only at run time, such as a fresh invite code.
Finder textViewContaining(std::string part) {
  return Finder("text view", [part](const ui::Element& element) {
    const auto* view = dynamic_cast<const controls::Text*>(&element.view());
    return view && view->text().find(part) != std::string::npos;
  });
}

// Set as the version reader in SetUp, so the app runs without a version resource. The co_return
// makes the function a coroutine, and the returned task ends with the runtime_error.
class NoVersionReader final : public packages::InstalledVersionReader {
 public:
  async::Task<std::string> readInstalledVersion() override {
    throw std::runtime_error("no version resource in tests");
    co_return std::string();
  }
};

using backend_testing::uniqueEmail;

class FamiliesLive : public backend_testing::ServiceSuite {
 public:
  // Installs the locale data from the file named at build time, then starts the service. This runs
  // once for every test in the suite.
  static void SetUpTestSuite() {
    locale::installLocaleDataFile(TOVELA_TEST_ICU_DATA_FILE);
    startService();
  }

 protected:
  // Each test starts from a reset backend host pointed at the suite's session folder. It then gets
  // a fresh in-process engine on the tester's loop with the three plugins registered on it, and
  // the throwing version reader.
  void SetUp() override {
    ServiceSuite::SetUp();
    plugins::BackendHost::instance().reset();
    plugins::BackendHost::instance().setSessionFolder(sessions());
    engine_ = std::make_unique<plugins::testing::InProcessEngine>(tester_.loop());
    DocumentDatabasePluginRegisterWithRegistrar(engine_->registrar("DocumentDatabasePlugin"));
    AuthenticationPluginRegisterWithRegistrar(engine_->registrar("AuthenticationPlugin"));
    BackendCorePluginRegisterWithRegistrar(engine_->registrar("BackendCorePlugin"));
    packages::InstalledVersionReader::setInstance(std::make_unique<NoVersionReader>());
  }

  // The view is unmounted before the engine and the host are released. ServiceSuite's own teardown
  // runs last, reversing the order of SetUp.
  void TearDown() override {
    tester_.pumpView(nullptr);
    engine_.reset();
    plugins::BackendHost::instance().reset();
    ServiceSuite::TearDown();
  }

  packages::BackendOptions options() const { return clientOptions<packages::BackendOptions>(); }

  // Pumps frames and the loop until `done` holds; fails the test after the bound, which
  // only a hang exceeds (the service may answer slowly on a loaded machine).
  bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds bound = 120s) {
    // steady_clock measures wall time, so the bound counts real time, not pumped frame time. Each
    // round pumps 20 ms of frames, checks the condition, then sleeps 5 ms so replies from the
    // separate service can arrive.
    const auto end = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < end) {
      tester_.pump(20ms);
      if (done()) return true;
      std::this_thread::sleep_for(5ms);
    }
    ADD_FAILURE() << "timed out";
    return false;
  }
  bool shows(const std::string& text) { return tester_.exists(textView(text)); }
  void type(const std::string& key, const std::string& text) {
    tester_.enterText(find::byKey(ui::Key(key)), text);
    tester_.pump();
  }
  // Pumps 15 s of app time so that messages still on screen run out before the next action.
  void waitOutMessages() { tester_.pump(15s); }

  // Initialises the backend in a detached coroutine and pumps until the flag on this stack frame
  // is set. It then mounts MyApp, runs past the splash delay and waits for the login page.
  void startApp() {
    bool initialised = false;
    [](FamiliesLive* self, bool* done) -> async::Task<> {
      packages::BackendOptions options = self->options();
      co_await AppBackend::instance().initialize(std::move(options));
      *done = true;
    }(this, &initialised)
                                              .detach();
    ASSERT_TRUE(pumpUntil([&] { return initialised; }));
    tester_.pumpView(MyApp());
    tester_.pump(kSplashDuration);
    ASSERT_TRUE(pumpUntil([&] { return tester_.exists(find::byType<LoginPage>()); }));
  }

  void signInThroughTheForm(const std::string& email, const std::string& button) {
    type("email", email);
    // The password is typed with outer spaces. Registration and later sign-ins send it trimmed, so
    // typing the same text signs in every time.
    type("password", "  correct horse  ");
    tester_.tap(textView(button));
    ASSERT_TRUE(pumpUntil([&] { return tester_.exists(find::byType<HomePage>()); }));
  }

  void signOut() {
    tester_.tap(find::byKey(ui::Key("logout")));
    ASSERT_TRUE(pumpUntil([&] { return tester_.exists(find::byType<LoginPage>()); }));
  }

  tovela::testing::ViewTester tester_{{1000, 900}};
  std::unique_ptr<plugins::testing::InProcessEngine> engine_;
};

// The joiner registers first and signs out, so the account exists with an empty list. The owner
// then creates a family. The joiner joins with the code lower-cased and padded with spaces, then
// fails to join again. At the end, the owner's list must show two members.
TEST_F(FamiliesLive, AFamilyCreatedByOneAccountIsJoinedByAnotherAndBothListsFollow) {
  const std::string owner = uniqueEmail("owner");
  const std::string joiner = uniqueEmail("joiner");
  startApp();

  signInThroughTheForm(joiner, "Register");
  ASSERT_TRUE(pumpUntil([&] { return shows("No families yet"); }));
  signOut();

  signInThroughTheForm(owner, "Register");
  EXPECT_TRUE(shows("Logged in as: " + owner));
  type("familyName", "  Norvani Family ");
  tester_.tap(textView("Create Family"));
  ASSERT_TRUE(pumpUntil(
      [&] { return tester_.exists(textViewContaining("Family created. Invite code: TVL-")); }));
  const std::string message =
      dynamic_cast<const controls::Text&>(
          tester_.findOne(textViewContaining("Family created. Invite code: ")).view())
          .text();
  // The invite code is the last 10 characters of the message: the 4-character prefix plus six
  // drawn characters.
  const std::string code = message.substr(message.size() - 10);
  ASSERT_TRUE(code.starts_with("TVL-")) << message;
  ASSERT_TRUE(pumpUntil([&] { return shows("Norvani Family") && shows("Owner"); }))
      << "the owner's list shows the new family without a press";
  EXPECT_TRUE(shows("Members: 1"));
  EXPECT_TRUE(shows("Invite code: " + code));
  waitOutMessages();
  signOut();

  // The password was registered trimmed, so the same typed text signs in again.
  signInThroughTheForm(joiner, "Login");
  std::string typed = code;
  // The cast through unsigned char keeps tolower's argument in range. The lower-cased,
  // space-padded code checks that the join form normalises what is typed.
  for (char& c : typed) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  type("inviteCode", "  " + typed + " ");
  tester_.tap(textView("Join Family"));
  ASSERT_TRUE(pumpUntil([&] { return shows("Joined family: Norvani Family"); }));
  ASSERT_TRUE(pumpUntil([&] { return shows("Members: 2") && shows("Member"); }))
      << "the joiner's list shows the family without a press";
  waitOutMessages();

  // Typing the exact code a second time must give the already-in-family message instead of a
  // second membership.
  type("inviteCode", code);
  tester_.tap(textView("Join Family"));
  ASSERT_TRUE(pumpUntil([&] { return shows("You are already in this family"); }));
  waitOutMessages();
  signOut();

  signInThroughTheForm(owner, "Login");
  ASSERT_TRUE(pumpUntil([&] { return shows("Members: 2") && shows("Owner"); }));
}

// Only the "Login failed: [auth/" prefix is matched, because the rest is the service's own error
// text. The screen must stay on the login page.
TEST_F(FamiliesLive, AWrongPasswordShowsTheServicesErrorAfterThePrefix) {
  const std::string email = uniqueEmail("wrong");
  startApp();
  signInThroughTheForm(email, "Register");
  signOut();
  type("email", email);
  type("password", "not it");
  tester_.tap(textView("Login"));
  ASSERT_TRUE(
      pumpUntil([&] { return tester_.exists(textViewContaining("Login failed: [auth/")); }));
  EXPECT_TRUE(tester_.exists(find::byType<LoginPage>()));
}

}  // namespace
}  // namespace tovela::app
