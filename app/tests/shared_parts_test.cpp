// The shared screen parts: the snack-bar function and the card.
#include <variant>

#include "app_test_support.h"
#include "login_page.h"
#include "shared_parts.h"
#include "tovela/controls/snack_bar_queue.h"
#include "tovela/ui/basic_views.h"
#include "tovela/ui/layout.h"

namespace tovela::app::testing {
namespace {

using SharedParts = AppScreenTest;

TEST_F(SharedParts, MessagesQueueAndEachClosesByItselfAfterTheStandardTime) {
  startApp();
  const ui::BuildContext place = tester.state<_LoginPageState>(find::byType<LoginPage>()).context();
  showAppSnackBar(place, "first");
  showAppSnackBar(place, "second");
  tester.pump();
  EXPECT_TRUE(shows("first"));
  EXPECT_FALSE(shows("second"));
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

}  // namespace
}  // namespace tovela::app::testing
