// The shared screen parts: the snack-bar function, the card and the language buttons.
#include <chrono>
#include <optional>
#include <string>
#include <variant>

#include "app_test_support.h"
#include "login_page.h"
#include "shared_parts.h"
#include "tovela/controls/app_shell.h"
#include "tovela/controls/snack_bar_queue.h"
#include "tovela/ui/basic_views.h"
#include "tovela/ui/layout.h"

namespace tovela::app::testing {
namespace {

using SharedParts = AppScreenTest;

// True when inner lies wholly within outer, shared edges included.
bool encloses(const ui::Rect& outer, const ui::Rect& inner) {
  return outer.left() <= inner.left() && outer.top() <= inner.top() &&
         outer.right() >= inner.right() && outer.bottom() >= inner.bottom();
}

// The smallest rounded fill drawn around `inside` that does not also hold `outside`.
std::optional<ui::FillRoundedRect> fillAround(const ui::DisplayList& frame, const ui::Rect& inside,
                                              const ui::Rect& outside = {}) {
  // Area is width times height. Only a strictly smaller area replaces the current pick, so among
  // equal areas the first fill in drawing order wins.
  std::optional<ui::FillRoundedRect> smallest;
  for (const ui::DisplayCommand& command : frame.commands) {
    const auto* fill = std::get_if<ui::FillRoundedRect>(&command);
    if (!fill || !encloses(fill->rect, inside)) continue;
    // An empty outside rect turns this filter off. Otherwise any fill that also covers outside is
    // skipped, such as a background behind both buttons.
    if (!outside.isEmpty() && encloses(fill->rect, outside)) continue;
    if (!smallest || fill->rect.width * fill->rect.height <
                         smallest->rect.width * smallest->rect.height) {
      smallest = *fill;
    }
  }
  return smallest;
}

// Two messages are queued at once. Only the first shows, and it stays for its whole
// kSnackBarDisplayTime even though the second waits. The second then takes its place for its own
// full time.
TEST_F(SharedParts, MessagesQueueAndEachClosesByItselfAfterTheStandardTime) {
  startApp();
  const ui::BuildContext place = tester.state<_LoginPageState>(find::byType<LoginPage>()).context();
  showAppSnackBar(place, "first");
  showAppSnackBar(place, "second");
  tester.pump();
  EXPECT_TRUE(shows("first"));
  EXPECT_FALSE(shows("second"));
  // Ten milliseconds before the display time ends, the first message must still show. The next 10
  // ms reach the end, and the extra pump() builds the frame that removes it and shows the second.
  tester.pump(controls::kSnackBarDisplayTime - std::chrono::milliseconds(10));
  EXPECT_TRUE(shows("first")) << "not cut short by the second";
  tester.pump(std::chrono::milliseconds(10));
  tester.pump();
  EXPECT_FALSE(shows("first"));
  EXPECT_TRUE(shows("second"));
  tester.pump(controls::kSnackBarDisplayTime);
  tester.pump();
  EXPECT_FALSE(shows("second"));
}

// For each language, Login is tapped with empty fields to raise the fill-all-fields message. Its
// drawn text must run right to left for Persian and left to right for English.
TEST_F(SharedParts, AMessageReadsInTheDirectionOfTheLanguage) {
  struct Case {
    const char* code;
    const char* loginLabel;
    const char* message;
    ui::TextDirection direction;
  };
  const Case cases[] = {
      {"fa", "ورود", "لطفاً همه فیلدها را کامل کنید", ui::TextDirection::RightToLeft},
      {"en", "Login", "Please fill all fields", ui::TextDirection::LeftToRight},
  };
  startApp();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    changeLanguage(c.code);
    settle();
    tester.tap(textView(c.loginLabel));
    tester.pump();
    ASSERT_TRUE(shows(c.message));
    EXPECT_EQ(drawnDirection(c.message), c.direction);
    // Waiting twice the display time clears the message before the next language runs.
    tester.pump(controls::kSnackBarDisplayTime * 2);
    settle();
  }
}

// The switcher sits alone in a shell with the debug banner hidden, so no banner drawing is picked
// up by fillAround.
TEST_F(SharedParts, TheLooksOfTheSnackBarAndTheLanguageButtons) {
  const ui::Color brandBlue = ui::Color::fromRgb(0x1565C0);
  const ui::Color white = ui::Color::fromRgb(0xFFFFFF);
  auto screen = [](const char* code) {
    return controls::AppShell({
        .home = ui::Center(LanguageSwitcher(locale::Locale(code), [](const locale::Locale&) {})),
        .debugBanner = controls::DebugBanner::Hidden,
    });
  };
  tester.pumpView(screen("en"));
  showAppSnackBar(tester.findOne(find::byType<LanguageSwitcher>()).context(), "Saved");
  tester.pump();
  const ui::Rect english = tester.rectOf(textView("English"));
  const ui::Rect persian = tester.rectOf(textView("فارسی"));

  // The snack bar's fill is the smallest rounded fill around the "Saved" text. All its corners
  // must have radius 16.
  const auto bar = fillAround(tester.displayList(), tester.rectOf(textView("Saved")));
  ASSERT_TRUE(bar);
  EXPECT_EQ(bar->radii, ui::CornerRadii::all(16));

  // Passing the Persian rect as outside keeps a fill spanning both buttons from counting as the
  // English button's own fill.
  const auto selected = fillAround(tester.displayList(), english, persian);
  ASSERT_TRUE(selected) << "the selected button has a fill of its own";
  EXPECT_EQ(selected->color, brandBlue);
  EXPECT_FALSE(fillAround(tester.displayList(), persian, english)) << "no fill when not selected";
  // A missing line is reported as a failure, and a default colour is returned so the comparison
  // after it still runs.
  auto labelColor = [&](const std::string& label) {
    const auto line = drawnLine(label);
    EXPECT_TRUE(line) << label << " is not drawn";
    return line ? line->color : ui::Color{};
  };
  EXPECT_EQ(labelColor("English"), white);
  EXPECT_NE(labelColor("فارسی"), white);

  // Redrawn with the other language selected, the fills move over 180 ms from the next frame.
  tester.pumpView(screen("fa"));
  // This pump only builds the new frame; the 150 ms and 30 ms steps are counted from it.
  tester.pump();
  tester.pump(std::chrono::milliseconds(150));
  const auto filling = fillAround(tester.displayList(), persian, english);
  ASSERT_TRUE(filling);
  EXPECT_NE(filling->color, brandBlue) << "not there yet after 150 ms";
  tester.pump(std::chrono::milliseconds(30));
  const auto filled = fillAround(tester.displayList(), persian, english);
  ASSERT_TRUE(filled);
  EXPECT_EQ(filled->color, brandBlue);
  EXPECT_FALSE(fillAround(tester.displayList(), english, persian));
  EXPECT_EQ(labelColor("فارسی"), white);
}

// With a gradient, a gradient fill must cover exactly the card's rect, with no white fill. Without
// one, a white fill must appear. Any white rounded fill counts, but a plain white rect counts only
// if it matches the card.
TEST_F(SharedParts, AGradientCardIsFilledEdgeToEdgeWithNoWhiteBeneath) {
  const controls::Gradient blue{
      .colors = {ui::Color::fromRgb(0x1565C0), ui::Color::fromRgb(0x42A5F5)}};
  struct Case {
    std::optional<controls::Gradient> gradient;
    bool white;
  };
  for (const Case& c : {Case{blue, false}, Case{std::nullopt, true}}) {
    tester.pumpView(ui::Center(ui::SizedBox(
        {.width = 200, .height = 100, .child = AppCard(ui::SizedBox({}), 12, c.gradient)})));
    const ui::Rect card = tester.rectOf(find::byType<AppCard>());
    bool gradientFill = false;
    bool whiteFill = false;
    for (const ui::DisplayCommand& command : tester.displayList().commands) {
      if (const auto* fill = std::get_if<ui::FillGradient>(&command)) {
        gradientFill = gradientFill || fill->rect == card;
      }
      if (const auto* fill = std::get_if<ui::FillRoundedRect>(&command)) {
        whiteFill = whiteFill || fill->color == ui::Color::fromRgb(0xFFFFFF);
      }
      if (const auto* fill = std::get_if<ui::FillRect>(&command)) {
        whiteFill =
            whiteFill || (fill->color == ui::Color::fromRgb(0xFFFFFF) && fill->rect == card);
      }
    }
    EXPECT_EQ(gradientFill, !c.white);
    EXPECT_EQ(whiteFill, c.white);
  }
}

// Switching language starts the fill change. Frames are pumped 16 ms apart while one is pending,
// capped at 200. The change must take more than 5 frames and must then stop asking for frames.
TEST_F(SharedParts, TheLanguageButtonsAskForNoFramesOnceTheirFillsHaveChanged) {
  auto switcher = [](const char* code) {
    return LanguageSwitcher(locale::Locale(code), [](const locale::Locale&) {});
  };
  tester.pumpView(switcher("en"));
  tester.pumpView(switcher("fa"));
  int frames = 0;
  for (; frames < 200 && tester.binding().framePending(); ++frames) {
    tester.pump(std::chrono::milliseconds(16));
  }
  EXPECT_FALSE(tester.binding().framePending());
  EXPECT_GT(frames, 5) << "the fills took frames to change";
}

}  // namespace
}  // namespace tovela::app::testing
