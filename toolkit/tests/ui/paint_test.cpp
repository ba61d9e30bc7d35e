// Painting into the display list: clipping, culling, semantic entries, measured text runs.
#include <gtest/gtest.h>

#include "probe_views.h"
#include "tovela/testing/view_tester.h"

namespace {

using namespace probe;
using tovela::testing::ViewTester;
namespace find = tovela::testing::find;

// Copies out the commands of one variant type, keeping their paint order.
template <class T>
std::vector<T> commandsOf(const DisplayList& list) {
  std::vector<T> out;
  for (const auto& c : list.commands)
    if (auto* t = std::get_if<T>(&c)) out.push_back(*t);
  return out;
}

// 200 lies past the list's 100-wide size, and inside the 50 × 50 clip the rect at x 60 is out of
// view, so both are dropped. The shadow is kept although its own rect lies outside the clip,
// because what it draws reaches in.
TEST(Canvas, DropsWhatLiesOutsideTheClipAndKeepsClipsBalanced) {
  DisplayList list;
  list.size = {100, 100};
  Canvas canvas(list);
  canvas.fillRect({10, 10, 10, 10}, Color::fromRgb(0xFF0000));
  canvas.fillRect({200, 10, 10, 10}, Color::fromRgb(0xFF0000));  // right of the window
  canvas.pushClip({0, 0, 50, 50}, CornerRadii::all(8));
  canvas.fillRoundedRect({60, 10, 10, 10}, CornerRadii::all(2), Color::fromRgb(0));  // clipped
  canvas.fillRoundedRect({40, 40, 20, 20}, {}, Color::fromRgb(0));  // partly visible, no radii
  canvas.drawShadow({60, 10, 10, 10}, {}, Color::fromArgb(0x40000000), {-8, 0}, 4);  // reaches in
  canvas.addSemantics({.role = SemanticRole::Button, .label = "half", .rect = {40, 40, 20, 20}});
  canvas.addSemantics({.role = SemanticRole::Button, .label = "hidden", .rect = {70, 70, 5, 5}});
  canvas.popClip();

  // Five commands are left: the first fill, the push, the partly visible rect recorded as
  // FillRect, the shadow and the matching pop.
  ASSERT_EQ(list.commands.size(), 5u);
  EXPECT_TRUE(std::holds_alternative<FillRect>(list.commands[0]));
  EXPECT_TRUE(std::holds_alternative<PushClip>(list.commands[1]));
  EXPECT_TRUE(std::holds_alternative<FillRect>(list.commands[2])) << "zero radii: a plain rect";
  EXPECT_TRUE(std::holds_alternative<DrawShadow>(list.commands[3]));
  EXPECT_TRUE(std::holds_alternative<PopClip>(list.commands[4]));
  ASSERT_EQ(list.semantics.size(), 1u);
  // The partly visible semantic entry is cut to its part inside the clip, x 40 to 50 and y 40 to
  // 50, and the wholly hidden one is dropped.
  EXPECT_EQ(list.semantics[0].rect, (Rect{40, 40, 10, 10}));
}

// 200 rows of 50 px give 10000 px of content, of which only the six rows in the 300-px area should
// produce text runs.
TEST(Painting, AScrollAreaPaintsOnlyWhatShowsThroughIt) {
  ViewTester tester({400, 300});
  std::vector<AnyView> rows;
  for (int i = 0; i < 200; ++i)
    rows.push_back(
        SizedBox({.height = 50, .child = RawText({.text = "row " + std::to_string(i)})}));
  tester.pumpView(ScrollView(
      Column({.crossAxisAlignment = CrossAxisAlignment::Start, .children = std::move(rows)})));
  std::vector<std::string> texts = tester.visibleTexts();
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.front(), "row 0");
  EXPECT_EQ(texts.back(), "row 5") << "six 50 px rows fill the 300 px area";
  auto runs = commandsOf<DrawText>(tester.displayList());
  EXPECT_LE(runs.size(), 6u);

  // 5000 / 50 = 100 rows scrolled past, well under the maximum offset of 10000 - 300, so the
  // scroll is not clamped.
  tester.scroll(find::byType<ScrollView>(), 5000);
  tester.pump();
  EXPECT_EQ(tester.visibleTexts().front(), "row 100");
}

TEST(Painting, TextRunsCarryTheirFontAndMeasuredBox) {
  ViewTester tester;
  tester.pumpView(Directionality(
      {.direction = TextDirection::RightToLeft,
       .child = Align({.alignment = Alignment::topStart(),
                       .child = RawText({.text = "خانواده",
                                         .style = {.fontFamily = "Vazirmatn",
                                                   .fontSize = 20,
                                                   .weight = FontWeight::Bold,
                                                   .color = Color::fromRgb(0x1565C0)}})})}));
  auto runs = commandsOf<DrawText>(tester.displayList());
  ASSERT_EQ(runs.size(), 1u);
  const DrawText& run = runs[0];
  EXPECT_EQ(run.fontFamily, "Vazirmatn");
  EXPECT_EQ(run.weight, FontWeight::Bold);
  EXPECT_EQ(run.color, Color::fromRgb(0x1565C0));
  EXPECT_EQ(run.direction, TextDirection::RightToLeft);
  // Five code points at 10 px plus two at 7.5 px give 50 + 15 = 65. The size-20 line is twice the
  // 12.5-px line height at size 10, which gives 25.
  EXPECT_EQ(run.width, 65) << "seven code points at 10 px, the two that join the next at 7.5";
  EXPECT_EQ(run.height, 25);
  EXPECT_EQ(run.ascent, 20);
  // The run's right edge lands at 735 + 65 = 800, and y 0 is the top.
  EXPECT_EQ(run.origin, (Offset{735, 0})) << "at the top right in right-to-left text";
}

class Ticker : public StatefulView {
 public:
  std::shared_ptr<StateBase> createState() const override;
};
class TickerState : public State<Ticker> {
 public:
  AnyView build(BuildContext&) override {
    return Column({.children = {RawText({.text = "unchanged label"}),
                                RawText({.text = std::to_string(ticks_)})}});
  }
  void tick() {
    setState([this] { ++ticks_; });
  }
  int ticks_ = 0;
};
std::shared_ptr<StateBase> Ticker::createState() const {
  return std::make_shared<TickerState>();
}

// The first frame measures the two texts. After one tick only the new number is measured, because
// the unchanged label is not measured again.
TEST(TextMeasurement, AnUnchangedTextIsNotMeasuredAgain) {
  ViewTester tester;
  tester.pumpView(Ticker());
  const size_t afterFirstFrame = tester.platform().measurer().calls();
  EXPECT_EQ(afterFirstFrame, 2u);

  auto& state = tester.state<TickerState>(find::byType<Ticker>());
  state.tick();
  tester.pump();
  EXPECT_EQ(tester.platform().measurer().calls(), afterFirstFrame + 1) << "only the new number";

  state.tick();
  // setState has already applied its ++ by this point; the direct write sets the count back to 0,
  // so the rebuild draws "0", a text measured in the first frame, and the call count stays the
  // same.
  state.ticks_ = 0;  // back to a text measured before
  tester.pump();
  EXPECT_EQ(tester.platform().measurer().calls(), afterFirstFrame + 1);
}

}  // namespace
