// The screen-test fixture: a headless tester with the app's fakes installed.
#pragma once

#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "fake_backend.h"
#include "main.h"
#include "splash_gate.h"
#include "tovela/async/errors.h"
#include "tovela/controls/buttons.h"
#include "tovela/controls/text.h"
#include "tovela/controls/text_field.h"
#include "tovela/locale/locale_data.h"
#include "tovela/testing/view_tester.h"
#include "tovela/ui/display_list.h"

namespace tovela::app::testing {

namespace find = tovela::testing::find;
using tovela::testing::Finder;
using tovela::testing::ViewTester;

// A text control showing exactly `text` (the raw text run it builds is not counted).
inline Finder textView(std::string text) {
  // Only controls::Text views match, and only on the whole text, so a text view that merely
  // contains `text` is not found.
  return Finder("text view \"" + text + "\"", [text](const ui::Element& element) {
    const auto* view = dynamic_cast<const controls::Text*>(&element.view());
    return view && view->text() == text;
  });
}
inline Finder textViewContaining(std::string part) {
  return Finder("text view containing \"" + part + "\"", [part](const ui::Element& element) {
    const auto* view = dynamic_cast<const controls::Text*>(&element.view());
    return view && view->text().find(part) != std::string::npos;
  });
}

class AppScreenTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { locale::installLocaleDataFile(TOVELA_TEST_ICU_DATA_FILE); }

  AppScreenTest() {
    // The installed version is "1.0.0", and the launcher writes every check and open into the
    // shared `links` log.
    packages::InstalledVersionReader::setInstance(std::make_unique<FakeVersionReader>("1.0.0"));
    packages::LinkLauncher::setInstance(std::make_unique<FakeLinkLauncher>(links));
    // The default document names the installed version and an empty link, so updateOfferFrom gives
    // nothing and no update dialog opens unless a test replaces it.
    backend.versionResponse = versionDocument(R"({"version":"1.0.0","apk_url":""})");
    // Every uncaught async error is recorded as text in `uncaught`; the destructor puts the
    // previous handler back.
    previousHandler_ = async::setUncaughtErrorHandler(
        [this](std::exception_ptr error) { uncaught.push_back(async::describeError(error)); });
  }
  ~AppScreenTest() override { async::setUncaughtErrorHandler(previousHandler_); }

  static packages::HttpGetResponse versionDocument(const std::string& body, int status = 200) {
    // The body is stored as bytes with a JSON content type; status 200 is what the update check
    // accepts.
    return {status, std::vector<uint8_t>(body.begin(), body.end()), "application/json"};
  }

  // Mounts the root view and waits out the splash and the first sign-in state.
  void startApp() {
    tester.pumpView(MyApp());
    // Advancing the clock by kSplashDuration lets the splash delay finish; the two plain pumps
    // that follow give the rebuild to AuthGate and the first sign-in event each a frame.
    tester.pump(kSplashDuration);
    tester.pump();
    tester.pump();
  }
  void signInAs(const std::string& uid, std::optional<std::string> email = "ana@example.org") {
    // The fake publishes the user at once to every sign-in stream still listened to.
    backend.setSignedIn(packages::AuthUser{uid, std::move(email)});
  }
  _MyAppState& root() { return tester.state<_MyAppState>(find::byType<MyApp>()); }
  void changeLanguage(const std::string& code) {
    // Goes through the root state's own changeLocale, as the language switcher would, then draws
    // one frame.
    root().changeLocale(locale::Locale(code));
    tester.pump();
  }
  // Runs the loop and frames a few times, so that calls complete and screens redraw.
  void settle(int rounds = 4) {
    // Four rounds advance the clock by 40 ms in all.
    for (int i = 0; i < rounds; ++i) tester.pump(std::chrono::milliseconds(10));
  }

  const controls::Button& button(const Finder& finder) {
    // The reference cast throws std::bad_cast when the found view is not a Button.
    return dynamic_cast<const controls::Button&>(tester.findOne(finder).view());
  }
  bool shows(const std::string& text) { return tester.exists(textView(text)); }
  // The first line drawn with exactly `text` in the last frame.
  std::optional<ui::DrawText> drawnLine(const std::string& text) {
    // Commands are scanned in drawing order, so the first match wins when a text is drawn twice.
    for (const ui::DisplayCommand& command : tester.displayList().commands) {
      const auto* line = std::get_if<ui::DrawText>(&command);
      if (line && line->text == text) return *line;
    }
    return std::nullopt;
  }
  std::optional<ui::TextDirection> drawnDirection(const std::string& text) {
    const auto line = drawnLine(text);
    return line ? std::optional(line->direction) : std::nullopt;
  }
  bool showsContaining(const std::string& text) { return tester.exists(textViewContaining(text)); }
  // What the text field with that key holds.
  std::string fieldText(const std::string& key) {
    // findOne fails when no field or more than one field has the key.
    return dynamic_cast<const controls::TextField&>(
               tester.findOne(find::byKey(ui::Key(key))).view())
        .props()
        .controller.text();
  }
  void type(const std::string& key, const std::string& text) {
    tester.enterText(find::byKey(ui::Key(key)), text);
    // One frame is pumped so the screen redraws with the typed text.
    tester.pump();
  }

  // Every frame is laid out on a 1000 by 800 surface.
  ViewTester tester{{1000, 800}};
  // Constructed before the constructor body runs, and it makes itself the AppBackend instance for
  // the test's lifetime.
  FakeBackend backend;
  std::shared_ptr<FakeLinkLauncher::Log> links = std::make_shared<FakeLinkLauncher::Log>();
  std::vector<std::string> uncaught;

 private:
  async::UncaughtErrorHandler previousHandler_;
};

}  // namespace tovela::app::testing
