// Layout results in both reading directions.
#include <gtest/gtest.h>

#include "tovela/testing/view_tester.h"
#include "tovela/ui/ui.h"

namespace {

using namespace tovela::ui;
using tovela::testing::ViewTester;
namespace find = tovela::testing::find;

constexpr auto LTR = TextDirection::LeftToRight;
constexpr auto RTL = TextDirection::RightToLeft;

// Builds a keyed, fixed-size leaf. The height defaults to 10, so the row cases only vary the
// width, and the key is what xIn and rectOf look it up by.
AnyView box(const char* key, float width, float height = 10) {
  return SizedBox({.width = width, .height = height, .key = Key(key)});
}

// Lays `content` out inside a `width` × 100 box at the window's top start corner.
AnyView inFrame(TextDirection direction, float width, AnyView content) {
  // Directionality sets the reading direction for the whole subtree. Align topStart then pins the
  // frame to the window's start corner, which is the right edge in right-to-left, so positions
  // must be taken relative to the frame rather than the window.
  return Directionality({.direction = direction,
                         .child = Align({.alignment = Alignment::topStart(),
                                         .child = SizedBox({.width = width,
                                                            .height = 100,
                                                            .child = std::move(content),
                                                            .key = Key("frame")})})});
}

// Gives a child's left edge measured from the frame's left edge, in both directions, so
// expectations don't depend on where the frame sits in the window. It needs a view keyed "frame"
// in the tree, which inFrame supplies.
float xIn(ViewTester& t, const char* key) {
  return t.rectOf(find::byKey(Key(key))).x - t.rectOf(find::byKey(Key("frame"))).x;
}

// One case of the table below: the alignment and spacing of a two-child Row in a 100-wide frame
// and the expected left edge of each child. Even in right-to-left these are left edges, so under
// Start the first child sits at 100 - 10 = 90.
struct RowCase {
  MainAxisAlignment alignment;
  float spacing;
  TextDirection direction;
  float first;   // x of the 10-wide first child in the 100-wide row
  float second;  // x of the 20-wide second child
};

class RowLayout : public ::testing::TestWithParam<RowCase> {};

TEST_P(RowLayout, PlacesChildrenAlongTheReadingDirection) {
  const RowCase& c = GetParam();
  ViewTester tester;
  tester.pumpView(inFrame(c.direction, 100,
                          Row({.mainAxisAlignment = c.alignment,
                               .spacing = c.spacing,
                               .children = {box("first", 10), box("second", 20)}})));
  // NEAR rather than EQ because the SpaceEvenly cases use thirds, which floats can't hold exactly.
  EXPECT_NEAR(xIn(tester, "first"), c.first, 0.01);
  EXPECT_NEAR(xIn(tester, "second"), c.second, 0.01);
}

using M = MainAxisAlignment;
// The children take 30 of the 100, leaving 70 free. Center puts 35 on each side: left-to-right 35
// and 35 + 10 = 45, mirrored 100 - 35 - 10 = 55 and 35. SpaceAround gives 70 / 4 = 17.5 on each
// side of each child, so the second starts at 17.5 + 10 + 35 = 62.5. Start with spacing 4 in
// right-to-left: 90, then 90 - 4 - 20 = 66.
INSTANTIATE_TEST_SUITE_P(
    Table, RowLayout,
    ::testing::Values(RowCase{M::Start, 0, LTR, 0, 10}, RowCase{M::Start, 0, RTL, 90, 70},
                      RowCase{M::Start, 4, LTR, 0, 14}, RowCase{M::Start, 4, RTL, 90, 66},
                      RowCase{M::End, 0, LTR, 70, 80}, RowCase{M::End, 0, RTL, 20, 0},
                      RowCase{M::Center, 0, LTR, 35, 45}, RowCase{M::Center, 0, RTL, 55, 35},
                      RowCase{M::SpaceBetween, 0, LTR, 0, 80},
                      RowCase{M::SpaceBetween, 0, RTL, 90, 0},
                      RowCase{M::SpaceAround, 0, LTR, 17.5, 62.5},
                      RowCase{M::SpaceAround, 0, RTL, 72.5, 17.5},
                      RowCase{M::SpaceEvenly, 0, LTR, 70.0f / 3, 140.0f / 3 + 10},
                      RowCase{M::SpaceEvenly, 0, RTL, 100 - 70.0f / 3 - 10, 70.0f / 3}));

// x is the child's left edge from the frame's left edge, width its laid-out width.
struct CrossCase {
  CrossAxisAlignment alignment;
  TextDirection direction;
  float x;
  float width;
};

class ColumnCrossAxis : public ::testing::TestWithParam<CrossCase> {};

TEST_P(ColumnCrossAxis, StartAndEndFollowTheReadingDirection) {
  const CrossCase& c = GetParam();
  ViewTester tester;
  tester.pumpView(inFrame(
      c.direction, 100,
      Column({.crossAxisAlignment = c.alignment,
              .children = {SizedBox(
                  {.height = 10, .child = RawText({.text = "ab"}), .key = Key("child")})}})));
  // End in left-to-right and Start in right-to-left both give 100 - 14 = 86, Center gives (100 -
  // 14) / 2 = 43 in either direction, and Stretch ignores the direction because it fills from 0 to
  // 100.
  EXPECT_EQ(xIn(tester, "child"), c.x);
  EXPECT_EQ(tester.rectOf(find::byKey(Key("child"))).width, c.width);
}

using X = CrossAxisAlignment;
// The child is the 14 px text "ab"; stretched it takes the column's width.
INSTANTIATE_TEST_SUITE_P(
    Table, ColumnCrossAxis,
    ::testing::Values(CrossCase{X::Start, LTR, 0, 14}, CrossCase{X::Start, RTL, 86, 14},
                      CrossCase{X::End, LTR, 86, 14}, CrossCase{X::End, RTL, 0, 14},
                      CrossCase{X::Center, RTL, 43, 14}, CrossCase{X::Stretch, RTL, 0, 100}));

// The loose Flexible still claims one share of the space even though its child takes less, which
// is why the factors sum to 1 + 3 + 1 = 5.
TEST(FlexLayout, FlexibleChildrenShareWhatIsLeftByTheirFactors) {
  ViewTester tester;
  tester.pumpView(inFrame(
      LTR, 100,
      Row({.spacing = 10,
           .children = {box("fixed", 20), Expanded(box("one", 0)), Expanded(box("three", 0), 3),
                        Flexible({.child = box("loose", 0)})}})));
  // 100 - 20 - 3 × 10 spacing = 50 for five shares of 10.
  EXPECT_EQ(tester.rectOf(find::byKey(Key("one"))).width, 10);
  // Factor 3 takes three of the 10-px shares.
  EXPECT_EQ(tester.rectOf(find::byKey(Key("three"))).width, 30);
  // "three" starts after fixed (20), a gap (10), "one" (10) and another gap (10): 50.
  EXPECT_EQ(xIn(tester, "three"), 50);
  EXPECT_EQ(tester.rectOf(find::byKey(Key("loose"))).width, 0) << "a loose child may stay smaller";
  // The loose slot starts after "three" ends at 80 plus a 10 gap, so its zero-width child sits at
  // 90 while the slot still reserves 10 px of the row.
  EXPECT_EQ(xIn(tester, "loose"), 90);
}

// A ScrollView gives its Column unbounded height, so there is no leftover extent for Expanded to
// share out; the expected result is a std::logic_error thrown from pumpView instead of a layout.
TEST(FlexLayout, AFlexibleChildInAnUnboundedColumnIsAProgrammingError) {
  ViewTester tester;
  EXPECT_THROW(tester.pumpView(ScrollView(Column({.children = {Expanded(box("x", 1))}}))),
               std::logic_error);
}

// start and end resolve by reading direction: in left-to-right the left gap is start = 10, in
// right-to-left it is end = 30. The width is 100 - 10 - 30 = 60 either way, and top = 5 gives y 5
// since the frame is at the window's top.
TEST(BoxLayout, PaddingStartAndEndFollowTheReadingDirection) {
  for (TextDirection d : {LTR, RTL}) {
    ViewTester tester;
    tester.pumpView(inFrame(d, 100,
                            Padding({.padding = {.start = 10, .top = 5, .end = 30},
                                     .child = SizedBox::expand(SizedBox({.key = Key("child")}))})));
    Rect r = tester.rectOf(find::byKey(Key("child")));
    EXPECT_EQ(xIn(tester, "child"), d == LTR ? 10 : 30);
    EXPECT_EQ(r.width, 60);
    EXPECT_EQ(r.y, 5);
  }
}

// ConstrainedBox caps the width at 460 and the expanding child fills 460 by the full 720 height,
// then Center places it at (1280 - 460) / 2 = 410.
TEST(BoxLayout, AMaximumWidthCentredInTheWindow) {
  ViewTester tester({1280, 720});
  tester.pumpView(
      Center(ConstrainedBox({.constraints = {.maxWidth = 460},
                             .child = SizedBox::expand(SizedBox({.key = Key("card")}))})));
  EXPECT_EQ(tester.rectOf(find::byKey(Key("card"))), (Rect{410, 0, 460, 720}));
}

// The SizedBox::expand layer fills the frame, so both positioned layers measure against 100 × 100.
// Start 10 with width 20 gives x 10, or 100 - 10 - 20 = 70 mirrored; the 8 × 8 corner at end 0,
// bottom 0 gives x 92 or 0 and y 100 - 8 = 92.
TEST(BoxLayout, PositionedLayersMeasureFromTheStartEdge) {
  for (TextDirection d : {LTR, RTL}) {
    ViewTester tester;
    tester.pumpView(inFrame(
        d, 100,
        Stack({.children = {SizedBox::expand(),
                            Positioned({.start = 10,
                                        .top = 5,
                                        .width = 20,
                                        .height = 30,
                                        .child = SizedBox({.key = Key("layer")})}),
                            Positioned({.end = 0,
                                        .bottom = 0,
                                        .child = SizedBox(
                                            {.width = 8, .height = 8, .key = Key("corner")})})}})));
    EXPECT_EQ(xIn(tester, "layer"), d == LTR ? 10 : 70);
    EXPECT_EQ(tester.rectOf(find::byKey(Key("layer"))).height, 30);
    EXPECT_EQ(xIn(tester, "corner"), d == LTR ? 92 : 0);
    EXPECT_EQ(tester.rectOf(find::byKey(Key("corner"))).y, 92);
  }
}

// Two cards side by side from a width of 760, one above the other below it.
AnyView responsiveCards() {
  // The callback runs with the constraints the builder itself receives. The 760 threshold is
  // inclusive, so exactly 760 still gets the Row.
  return LayoutBuilder([](BuildContext&, const BoxConstraints& c) -> AnyView {
    AnyView a = SizedBox({.width = 300, .height = 50, .key = Key("a")});
    AnyView b = SizedBox({.width = 300, .height = 50, .key = Key("b")});
    if (c.maxWidth >= 760) return Row({.children = {a, b}});
    return Column({.children = {a, b}});
  });
}

// At 760 the cards sit side by side, so b starts at a's width of 300. At 759 the Column puts b
// under a's height of 50. The pump after setWindowSize is what makes the builder run again with
// the new constraints.
TEST(LayoutBuilderView, BuildsFromTheWidthItIsGivenAndAgainWhenItChanges) {
  ViewTester tester({760, 600});
  tester.pumpView(Align({.alignment = Alignment::topStart(), .child = responsiveCards()}));
  EXPECT_EQ(tester.rectOf(find::byKey(Key("b"))).origin(), (Offset{300, 0}));

  tester.setWindowSize({759, 600});
  tester.pump();
  EXPECT_EQ(tester.rectOf(find::byKey(Key("b"))).origin(), (Offset{0, 50}));
}

class WidthLabel : public StatefulView {
 public:
  std::shared_ptr<StateBase> createState() const override;
};
class WidthLabelState : public State<WidthLabel> {
 public:
  AnyView build(BuildContext&) override {
    // The lambda captures label_ by copy, so each closure holds the label from the build that made
    // it; it only sees "after" if build runs again and makes a new builder.
    return LayoutBuilder([label = label_](BuildContext&, const BoxConstraints& c) -> AnyView {
      return RawText({.text = label + " " + std::to_string(int(c.maxWidth))});
    });
  }
  std::string label_ = "before";
};
std::shared_ptr<StateBase> WidthLabel::createState() const {
  return std::make_shared<WidthLabelState>();
}

// The 500-wide window gives the builder a maxWidth of 500, so both frames print 500; only the
// label changes while the constraints stay the same.
TEST(LayoutBuilderView, BuildsAgainWithNewValuesUnderTheSameConstraints) {
  ViewTester tester({500, 100});
  tester.pumpView(WidthLabel());
  EXPECT_TRUE(tester.exists(find::text("before 500")));

  auto& state = tester.state<WidthLabelState>(find::byType<WidthLabel>());
  // setState applies the change to label_ and marks the state for rebuild; nothing is rebuilt
  // until the pump below.
  state.setState([&] { state.label_ = "after"; });
  tester.pump();
  EXPECT_TRUE(tester.exists(find::text("after 500")));
  // A single entry shows that the old "before 500" text was replaced, not drawn alongside the new
  // one.
  EXPECT_EQ(tester.visibleTexts(), (std::vector<std::string>{"after 500"}));
}

// 20 rows of 100 make 2000 px of content in a 600-high area, so the offset runs from 0 to 1400. A
// wheel of +250 moves the content up to -250, and a 100-px downward drag brings it back to -150.
// The ±10000 wheels clamp at both ends.
TEST(ScrollArea, WheelAndDragMoveTheContentWithinItsExtent) {
  ViewTester tester({400, 600});
  std::vector<AnyView> rows;
  // Only the first row is keyed "top"; the rest share "row" and are never looked up.
  for (int i = 0; i < 20; ++i) rows.push_back(box(i == 0 ? "top" : "row", 400, 100));
  tester.pumpView(ScrollView(Column({.children = rows})));
  auto top = [&] { return tester.rectOf(find::byKey(Key("top"))).y; };

  // The wheel event is aimed at a row inside the ScrollView, not at the ScrollView itself, and
  // still scrolls it.
  tester.scroll(find::byKey(Key("top")), 250);
  tester.pump();
  EXPECT_EQ(top(), -250);

  tester.drag(find::byType<ScrollView>(), {0, 100});
  tester.pump();
  EXPECT_EQ(top(), -150);

  tester.scroll(find::byType<ScrollView>(), 10000);
  tester.pump();
  EXPECT_EQ(top(), -1400) << "2000 of content in a 600 high area";
  tester.scroll(find::byType<ScrollView>(), -10000);
  tester.pump();
  EXPECT_EQ(top(), 0);
}

// Every row has a tap detector. The drag starts on one of them, and once it turns into a scroll
// that row gets exactly one onTapCancel and no onTap.
TEST(ScrollArea, ADragIsNotATapOnWhatItStartedOn) {
  ViewTester tester({400, 600});
  int taps = 0, cancels = 0;
  std::vector<AnyView> rows;
  for (int i = 0; i < 20; ++i) {
    rows.push_back(GestureDetector({.onTap = [&] { ++taps; },
                                    .onTapCancel = [&] { ++cancels; },
                                    .child = box("row", 400, 100)}));
  }
  tester.pumpView(ScrollView(Column({.children = rows})));

  tester.drag(find::byType<ScrollView>(), {0, -120});
  tester.pump();
  EXPECT_EQ(taps, 0);
  EXPECT_EQ(cancels, 1);
}

// At 5 px a character, "aaaa bbbb" is 9 × 5 = 45 and fits the 50-wide frame, while adding " cccc"
// would need 70, so the break falls at the last space. The text box is 45 wide (its widest line)
// by 2 × 12.5 = 25 high. In right-to-left the 20-px "cccc" is aligned to the box's right edge, at
// 45 - 20 = 25.
TEST(TextLayout, WrapsBetweenWordsAndAlignsLinesToTheStartSide) {
  // The headless metrics give 5 px per character at size 10 and 12.5 px per line.
  for (TextDirection d : {LTR, RTL}) {
    ViewTester tester;
    tester.pumpView(inFrame(
        d, 50,
        Align({.alignment = Alignment::topStart(),
               .child = RawText(
                   {.text = "aaaa bbbb cccc", .style = {.fontSize = 10}, .key = Key("text")})})));
    std::vector<DrawText> runs;
    for (const auto& command : tester.displayList().commands) {
      // Only DrawText commands are kept, in paint order, so runs[0] is the first line.
      if (auto* run = std::get_if<DrawText>(&command)) runs.push_back(*run);
    }
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].text, "aaaa bbbb");
    EXPECT_EQ(runs[1].text, "cccc");
    EXPECT_EQ(runs[1].origin.y - runs[0].origin.y, 12.5f);
    EXPECT_EQ(tester.rectOf(find::byKey(Key("text"))).size(), (Size{45, 25}));
    float textX = tester.rectOf(find::byKey(Key("text"))).x;
    EXPECT_EQ(runs[1].origin.x - textX, d == LTR ? 0 : 25);
    EXPECT_EQ(runs[1].direction, d);
  }
}

}  // namespace
