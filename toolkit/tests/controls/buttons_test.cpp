/*
 * Checks the controls' buttons through the ShellTest fixture by tapping, hovering and pumping
 * frames. Results are read from the display list's draw commands and semantics. Covered are
 * disabled buttons, custom labels, the press ripple's clip, icon-button tooltips and an animated
 * fill that stops asking for frames once done.
 */
#include "tovela/controls/buttons.h"

#include <chrono>

#include "shell_fixture.h"
#include "tovela/controls/animated.h"
#include "tovela/controls/text.h"

namespace tovela::controls {
namespace {

using namespace std::chrono_literals;
using testing::find::byType;
using testing::find::text;

class ButtonsTest : public ShellTest {
 protected:
  // Returns the first button-role semantics entry with this label in the current display list, or
  // nullptr if there is none.
  const ui::SemanticEntry* semanticsOf(const std::string& label) const {
    for (const auto& entry : tester.displayList().semantics) {
      if (entry.role == ui::SemanticRole::Button && entry.label == label) return &entry;
    }
    return nullptr;
  }
};

TEST_F(ButtonsTest, ADisabledButtonTakesNoTapAndSaysSo) {
  // Each variant is checked both disabled and enabled.
  for (ButtonVariant variant :
       {ButtonVariant::Filled, ButtonVariant::Outlined, ButtonVariant::Text}) {
    int taps = 0;
    auto make = [&](bool enabled) {
      return ui::Center(Button(
          variant,
          {.onPressed = enabled ? std::function<void()>([&] { ++taps; }) : std::function<void()>(),
           .child = Text("Go")}));
    };
    mount(make(false));
    tester.tap(text("Go"));
    tester.pump();
    EXPECT_EQ(taps, 0);
    ASSERT_NE(semanticsOf("Go"), nullptr);
    EXPECT_FALSE(semanticsOf("Go")->enabled);

    mount(make(true));
    tester.tap(text("Go"));
    tester.pump();
    EXPECT_EQ(taps, 1);
    EXPECT_TRUE(semanticsOf("Go")->enabled);
  }
}

TEST_F(ButtonsTest, ALabelCanBeAnyViewAndTakesTheButtonsColours) {
  const Theme theme = Theme::light(ui::Color::fromRgb(0x1565C0));
  mount(ui::Center(FilledButton(
      {.onPressed = [] {},
       .child = ui::Row({.mainAxisSize = ui::MainAxisSize::Min,
                         .children = {Spinner({.color = ui::Color::fromRgb(0xFFFFFF), .size = 18}),
                                      Text("Wait")}})})));
  // Pumps one frame so the spinner is drawn along with the label.
  tester.pump(16ms);
  EXPECT_TRUE(tester.exists(byType<Spinner>()));
  bool whiteLabel = false;
  for (const auto& command : tester.displayList().commands) {
    if (const auto* run = std::get_if<ui::DrawText>(&command); run && run->text == "Wait") {
      // Keeps the colour of the last "Wait" text run, which must be the filled button's
      // foreground.
      whiteLabel = run->color == theme.button.filledForeground;
    }
  }
  EXPECT_TRUE(whiteLabel);
}

TEST_F(ButtonsTest, APressRippleStaysInsideTheRoundedOutline) {
  mount(ui::Center(FilledButton({.onPressed = [] {}, .child = Text("Go")})));
  const ui::Rect button = tester.rectOf(byType<FilledButton>());
  // A raw pointer down instead of tap holds the press, so the ripple is still on screen when the
  // frame is checked.
  tester.binding().handlePointer(
      {.kind = ui::PointerEventKind::Down, .pointerId = 7, .position = button.center()});
  tester.pump(100ms);
  const Theme theme = Theme::light(ui::Color::fromRgb(0x1565C0));
  bool clipped = false;
  for (const auto& command : tester.displayList().commands) {
    if (const auto* clip = std::get_if<ui::PushClip>(&command)) {
      // The clip must match both the button's rect and the theme's corner radius.
      if (clip->rect == button && clip->radii == ui::CornerRadii::all(theme.button.radius)) {
        clipped = true;
      }
    }
  }
  EXPECT_TRUE(clipped) << "the ripple is drawn under a clip of the button's outline";
  tester.binding().handlePointer(
      {.kind = ui::PointerEventKind::Up, .pointerId = 7, .position = button.center()});
  // Releases the press and lets the ripple finish before teardown.
  tester.pumpAndSettle(16ms);
}

TEST_F(ButtonsTest, AnIconButtonShowsItsTooltipWhileThePointerRestsOnIt) {
  int taps = 0;
  mount(ui::Center(
      IconButton({.icon = icons::logout, .onPressed = [&] { ++taps; }, .tooltip = "Logout"})));
  const ui::Rect button = tester.rectOf(byType<IconButton>());
  tester.hoverAt(button.center());
  tester.pump(100ms);
  // 100ms of hover is not yet enough to show the tooltip; 600ms in total is.
  EXPECT_FALSE(tester.exists(text("Logout")));
  tester.pump(500ms);
  ASSERT_TRUE(tester.exists(text("Logout")));
  EXPECT_GT(rectOf("Logout").y, button.bottom()) << "below the button";

  // Moving the pointer off the button hides the tooltip, and a later tap still reaches onPressed.
  tester.hoverAt({1, 1});
  tester.pump();
  EXPECT_FALSE(tester.exists(text("Logout")));
  tester.tap(byType<IconButton>());
  tester.pump();
  EXPECT_EQ(taps, 1);
}

TEST_F(ButtonsTest, AnAnimatedFillMovesToItsNewFillOverItsDuration) {
  const ui::Color blue = ui::Color::fromRgb(0x1565C0);
  auto box = [&](ui::Color fill) {
    return ui::Center(AnimatedFillBox({.fill = fill,
                                       .radius = 12,
                                       .duration = 180ms,
                                       .child = ui::SizedBox({.width = 50, .height = 20})}));
  };
  auto shownFill = [&]() -> std::optional<ui::Color> {
    for (const auto& command : tester.displayList().commands) {
      if (const auto* r = std::get_if<ui::FillRoundedRect>(&command);
          r && r->radii == ui::CornerRadii::all(12)) {
        return r->color;
      }
    }
    return std::nullopt;
  };
  mount(box(ui::Color::fromArgb(0)));
  // The initial fill draws no rounded rect of radius 12.
  EXPECT_FALSE(shownFill()) << "no fill at first";
  mount(box(blue));
  tester.pump(16ms);
  // 90ms into the 180ms animation, the alpha lies strictly between none and full.
  tester.pump(74ms);
  ASSERT_TRUE(shownFill());
  EXPECT_GT(shownFill()->alpha(), 0);
  EXPECT_LT(shownFill()->alpha(), 255) << "half way it is still changing";
  tester.pump(100ms);
  tester.pump(16ms);
  // 206ms in total is past the duration, so the fill has reached blue exactly.
  EXPECT_EQ(shownFill(), blue);
  tester.pump(16ms);
  // Once the animation has finished, no further frame is requested.
  EXPECT_FALSE(tester.binding().framePending()) << "the animation stops once done";
}

}  // namespace
}  // namespace tovela::controls
