// Controls ask for frames only while something on screen moves: a finished animation, a
// caret (which does not blink) and a spinner out of view leave none pending.
#include <chrono>
#include <functional>

#include "shell_fixture.h"
#include "tovela/controls/controls.h"

namespace tovela::controls {
namespace {

using namespace std::chrono_literals;
using testing::find::byType;

class FrameRequestsTest : public ShellTest {
 protected:
  // Draws frames 16 ms apart while they are asked for; false when they never stop.
  bool settles() {
    for (int frame = 0; frame < 200; ++frame) {
      tester.pump(16ms);
      if (!tester.binding().framePending()) return true;
    }
    return false;
  }
  float spinnerAngle() const {
    for (const auto& command : tester.displayList().commands) {
      if (const auto* arc = std::get_if<ui::StrokeArc>(&command)) return arc->startAngle;
    }
    return -1;  // none drawn
  }
  ui::AnyView spinnerAboveALongPage() {
    return ui::ScrollView(
        ui::Column({.children = {Spinner({.size = 36}), ui::SizedBox({.height = 3000})}}));
  }
};

TEST_F(FrameRequestsTest, NoneArePendingOnceWhatMovedHasStopped) {
  const ui::Color blue = ui::Color::fromRgb(0x1565C0);
  auto fill = [](ui::Color color) {
    return ui::Center(AnimatedFillBox(
        {.fill = color, .radius = 12, .child = ui::SizedBox({.width = 50, .height = 20})}));
  };
  struct Case {
    const char* name;
    std::function<void()> act;
  };
  const Case cases[] = {
      {"a ripple, once it has faded",
       [this] {
         mount(ui::Center(FilledButton({.onPressed = [] {}, .child = Text("Go")})));
         tester.tap(byType<FilledButton>());
       }},
      {"a fill, once it has changed",
       [&] {
         mount(fill(ui::Color::fromArgb(0)));
         mount(fill(blue));
       }},
      {"a focused field's caret, which does not blink",
       [this] {
         TextEditingController controller;
         mount(ui::Column({.children = {TextField({.controller = controller})}}));
         tester.tap(byType<TextField>());
         tester.typeText("ana");
       }},
      // Still painted there, in the margin its parent paints beyond the clip.
      {"a spinner scrolled just out of view",
       [this] {
         mount(spinnerAboveALongPage());
         tester.scroll(byType<ui::ScrollView>(), 36 + 12);
       }},
      {"a spinner scrolled far out of view",
       [this] {
         mount(spinnerAboveALongPage());
         tester.scroll(byType<ui::ScrollView>(), 1000);
       }},
  };
  for (const Case& c : cases) {
    c.act();
    EXPECT_TRUE(settles()) << c.name;
  }
}

TEST_F(FrameRequestsTest, ASpinnerScrolledBackIntoViewTurnsOnFromWhereItStopped) {
  mount(spinnerAboveALongPage());
  tester.pump(16ms);
  tester.pump(300ms);
  tester.scroll(byType<ui::ScrollView>(), 1000);
  ASSERT_TRUE(settles());
  tester.scroll(byType<ui::ScrollView>(), -1000);
  tester.pump(16ms);
  tester.pump(16ms);
  const float resumed = spinnerAngle();
  EXPECT_GT(resumed, 0) << "not from the start";
  tester.pump(200ms);
  EXPECT_TRUE(tester.binding().framePending());
  EXPECT_NE(spinnerAngle(), resumed);
}

}  // namespace
}  // namespace tovela::controls
