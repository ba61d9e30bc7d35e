// What the leaf controls draw: decorated boxes, icons, spinners, the focused field outline.
#include <chrono>

#include "shell_fixture.h"
#include "tovela/controls/controls.h"

namespace tovela::controls {
namespace {

using namespace std::chrono_literals;
using testing::find::byType;

// Adds a typed filter over the latest display list to the shell fixture.
class ContentViewsTest : public ShellTest {
 protected:
  // Copies out each command of type Command in display-list order. std::get_if skips the other
  // variant alternatives, so an empty result means nothing of that kind was drawn.
  template <class Command>
  std::vector<Command> commands() const {
    std::vector<Command> found;
    for (const auto& command : tester.displayList().commands) {
      if (const auto* c = std::get_if<Command>(&command)) found.push_back(*c);
    }
    return found;
  }
};

TEST_F(ContentViewsTest, AGradientFillsTheBoxEdgeToEdgeInPlaceOfItsColour) {
  const ui::Color white = ui::Color::fromRgb(0xFFFFFF);
  // The corners (-1,-1) and (1,1) must resolve to the box's top-left and bottom-right, as checked
  // below against the 200 by 100 rect.
  const Gradient blue{
      {-1, -1}, {1, 1}, {ui::Color::fromRgb(0x1565C0), ui::Color::fromRgb(0x42A5F5)}, {}};
  mount(ui::Center(DecoratedBox({.color = white,
                                 .gradient = blue,
                                 .radius = 20,
                                 .shadow = BoxShadow{},
                                 .child = ui::SizedBox({.width = 200, .height = 100})})));
  const auto gradients = commands<ui::FillGradient>();
  ASSERT_EQ(gradients.size(), 1u);
  EXPECT_EQ(gradients[0].rect.size(), (ui::Size{200, 100}));
  EXPECT_EQ(gradients[0].radii, ui::CornerRadii::all(20));
  EXPECT_EQ(gradients[0].gradient.start, gradients[0].rect.origin()) << "from the top left";
  EXPECT_EQ(gradients[0].gradient.end,
            (ui::Offset{gradients[0].rect.right(), gradients[0].rect.bottom()}));
  // White must not be filled behind the gradient. The loop passes vacuously when no rounded rect
  // is filled at all.
  for (const auto& fill : commands<ui::FillRoundedRect>()) EXPECT_NE(fill.color, white);
  // The default BoxShadow must still yield exactly one shadow command.
  EXPECT_EQ(commands<ui::DrawShadow>().size(), 1u) << "one soft shadow";
}

TEST_F(ContentViewsTest, AnIconDrawsItsGlyphFromItsIconFont) {
  mount(ui::Center(
      Icon({.icon = icons::addHomeOutlined, .size = 20, .color = ui::Color::fromRgb(0x1565C0)})));
  // The glyph is drawn as a single text run in the outlined icon family at the requested size, and
  // the icon's box is square at that size.
  const auto runs = commands<ui::DrawText>();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].text, "\uF8EB");
  EXPECT_EQ(runs[0].fontFamily, kOutlinedIconFontFamily);
  EXPECT_EQ(runs[0].fontSize, 20);
  EXPECT_EQ(tester.rectOf(byType<Icon>()).size(), (ui::Size{20, 20}));
}

TEST_F(ContentViewsTest, ASpinnerTurnsWhileOnScreenAndStopsWhenGone) {
  mount(ui::Center(Spinner({.color = ui::Color::fromRgb(0x1565C0), .size = 36})));
  tester.pump(16ms);
  // Two snapshots 200 ms apart must show one arc each, with different start angles, drawn in the
  // given colour.
  const auto first = commands<ui::StrokeArc>();
  tester.pump(200ms);
  const auto later = commands<ui::StrokeArc>();
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(later.size(), 1u);
  EXPECT_NE(first[0].startAngle, later[0].startAngle);
  EXPECT_EQ(later[0].color, ui::Color::fromRgb(0x1565C0));
  // Mounting null removes the spinner. One more frame must then leave no frame pending.
  mount(nullptr);
  tester.pump(16ms);
  EXPECT_FALSE(tester.binding().framePending()) << "no frames once the spinner left";
}

TEST_F(ContentViewsTest, AFocusedFieldTakesThePrimaryOutline) {
  TextEditingController controller;
  const Theme theme = Theme::light(ui::Color::fromRgb(0x1565C0));
  mount(ui::Column({.children = {TextField({.controller = controller, .label = "Email"})}}));
  // The colour of the first stroked rounded rect, taken as the field's outline, or a default Color
  // when nothing is stroked.
  auto outline = [&] {
    const auto strokes = commands<ui::StrokeRoundedRect>();
    return strokes.empty() ? ui::Color{} : strokes.front().color;
  };
  // The expected colours come from a Theme::light built here from the same colour, not read back
  // from the shell.
  EXPECT_EQ(outline(), theme.textField.border);
  tester.tap(byType<TextField>());
  tester.pump();
  EXPECT_EQ(outline(), theme.colors.primary);
  controller.dispose();
}

}  // namespace
}  // namespace tovela::controls
