// A ViewTester with an app shell around the view under test, the locale data installed and
// an in-memory clipboard.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tovela/controls/app_shell.h"
#include "tovela/controls/clipboard.h"
#include "tovela/locale/locale_data.h"
#include "tovela/testing/view_tester.h"
#include "tovela/ui/ui.h"

namespace tovela::controls {

// Records the context of its place, so a test can reach what the shell provides there.
class ContextProbe : public ui::StatelessView {
 public:
  explicit ContextProbe(std::function<void(ui::BuildContext&)> seen, ui::AnyView child = nullptr)
      : seen_(std::move(seen)), child_(std::move(child)) {}
  ui::AnyView build(ui::BuildContext& context) const override {
    seen_(context);
    return child_ ? child_ : ui::AnyView(ui::SizedBox::expand());
  }

 private:
  std::function<void(ui::BuildContext&)> seen_;
  ui::AnyView child_;
};

class ShellTest : public ::testing::Test {
 protected:
  ShellTest() {
    locale::installLocaleDataFile(TOVELA_TEST_LOCALE_DATA_FILE);
    previousClipboard_ = Clipboard::setInstance(&clipboard);
  }
  ~ShellTest() override { Clipboard::setInstance(previousClipboard_); }

  ui::AnyView shell(ui::AnyView home, const std::string& language = "en") {
    return AppShell({.title = "Tovela",
                     .locale = locale::Locale(language),
                     .supportedLocales = {locale::Locale("en"), locale::Locale("fa")},
                     .localizationsDelegates = {ControlsLocalizations::delegate(),
                                                LayoutLocalizations::delegate()},
                     .home = std::move(home),
                     .debugBanner = DebugBanner::Hidden});
  }

  // Mounts `home` in a shell, with a probe at its place.
  void mount(ui::AnyView home, const std::string& language = "en") {
    tester.pumpView(
        shell(ContextProbe([this](ui::BuildContext& c) { context = c; }, home), language));
  }

  ui::Rect rectOf(const std::string& text) { return tester.rectOf(testing::find::text(text)); }

  // The texts drawn in the last frame, by DrawText command.
  std::vector<std::string> drawnTexts() const {
    std::vector<std::string> texts;
    for (const auto& command : tester.displayList().commands) {
      if (const auto* run = std::get_if<ui::DrawText>(&command)) texts.push_back(run->text);
    }
    return texts;
  }
  bool drawn(const std::string& text) const {
    const auto texts = drawnTexts();
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }

  MemoryClipboard clipboard;
  testing::ViewTester tester;
  std::optional<ui::BuildContext> context;

 private:
  Clipboard* previousClipboard_ = nullptr;
};

}  // namespace tovela::controls
