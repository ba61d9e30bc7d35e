// Frame costs of a scrolling column of 200 cards, each with an icon tile, three texts and a
// badge, drawn through the headless binding (build, layout and paint into a display list).
//
//   ColdFrame       the first frame: every element, box and text measurement made anew
//   FullFrame       every card rebuilt from a new description and the whole tree laid out and
//                   painted again (the window width changes by one pixel each frame)
//   OneCardChanged  one card's state changes (its badge count and colour)
//
// Run with --benchmark_repetitions to read the median; the figures are per frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>

#include "tovela/testing/view_tester.h"
#include "tovela/ui/ui.h"

namespace {

using namespace tovela::ui;
using tovela::testing::ViewTester;

// Each card's Key is its index here, 0 through 199, so every card in the column has a distinct
// key.
constexpr int kCards = 200;

// The closure captures color, radius and shadow by value. When shadow is set, the shadow is drawn
// before the fill, so the fill covers its inner part.
Painter roundedFill(Color color, float radius, bool shadow) {
  return [=](Canvas& canvas, const Rect& r) {
    if (shadow)
      canvas.drawShadow(r, CornerRadii::all(radius), Color::fromArgb(0x1A000000), {0, 2}, 8);
    canvas.fillRoundedRect(r, CornerRadii::all(radius), color);
  };
}

class Card : public StatefulView {
 public:
  // The generation_ field is stored on the view, but build never reads it.
  Card(int index, int generation)
      : StatefulView(Key::of(index)), index_(index), generation_(generation) {}
  std::shared_ptr<StateBase> createState() const override;
  int index_;
  int generation_;
};

class CardState : public State<Card> {
 public:
  // The increment runs inside setState rather than directly; OneCardChanged calls pump after each
  // bump to produce the frame.
  void bump() {
    setState([this] { ++count_; });
  }

  AnyView build(BuildContext&) override {
    const int i = view().index_;
    AnyView iconTile = CustomPaint(
        {.painter = roundedFill(Color::fromRgb(0xE3F2FD), 12, false),
         .child =
             SizedBox({.width = 44,
                       .height = 44,
                       .child = Center(RawText({.text = "\xEE\xA1\xB7",  // an icon glyph
                                                .style = {.fontFamily = "Material Icons",
                                                          .fontSize = 24,
                                                          .color = Color::fromRgb(0x1565C0)}}))})});
    AnyView texts =
        Column({.crossAxisAlignment = CrossAxisAlignment::Start,
                .mainAxisSize = MainAxisSize::Min,
                .spacing = 2,
                .children = {
                    RawText({.text = "Family " + std::to_string(i),
                             .style = {.fontSize = 16, .weight = FontWeight::Bold}}),
                    RawText({.text = "Invite code TVL-" + std::to_string(100000 + i),
                             .style = {.fontSize = 13}}),
                    RawText({.text = "Created by the owner of this family",
                             .style = {.fontSize = 12, .color = Color::fromRgb(0x757575)},
                             .maxLines = 1}),
                }});
    // The badge colour follows the parity of count_ (even is blue, odd is green). The text shows 3
    // + count_, so after two bumps it reads "5 members".
    AnyView badge = CustomPaint(
        {.painter = roundedFill(count_ % 2 ? Color::fromRgb(0x2E7D32) : Color::fromRgb(0x1565C0),
                                10, false),
         .child = Padding(
             {.padding = EdgeInsets::symmetric(10, 4),
              .child = RawText({.text = std::to_string(3 + count_) + " members",
                                .style = {.fontSize = 12, .color = Color::fromRgb(0xFFFFFF)}})})});
    // Nesting: outer padding, a white rounded shadowed background, inner padding, then a row with
    // the icon, the texts expanded into the remaining width, and the badge.
    return Padding({.padding = EdgeInsets::symmetric(16, 6),
                    .child = CustomPaint(
                        {.painter = roundedFill(Color::fromRgb(0xFFFFFF), 16, true),
                         .child = Padding(
                             {.padding = EdgeInsets::all(16),
                              .child = Row({.spacing = 12,
                                            .children = {iconTile, Expanded(texts), badge}})})})});
  }

 private:
  int count_ = 0;
};

std::shared_ptr<StateBase> Card::createState() const {
  return std::make_shared<CardState>();
}

AnyView cardList(int generation) {
  std::vector<AnyView> cards;
  cards.reserve(kCards);
  for (int i = 0; i < kCards; ++i) cards.push_back(Card(i, generation));
  // The column of 200 cards sits in a ScrollView, so it may be taller than the 600-pixel window.
  return ScrollView(Column({.children = std::move(cards)}));
}

// Only pump() is timed. Creating the tester, building the description and setting the root view
// happen while timing is paused.
void ColdFrame(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto tester = std::make_unique<ViewTester>(Size{800, 600});
    AnyView list = cardList(0);
    tester->binding().setRootView(list);
    state.ResumeTiming();
    tester->pump();
    state.PauseTiming();
    // The tester is destroyed while timing is paused, so tearing the tree down is not counted.
    tester.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(ColdFrame)->Unit(benchmark::kMillisecond);

void FullFrame(benchmark::State& state) {
  ViewTester tester({800, 600});
  tester.pumpView(cardList(0));
  int generation = 0;
  for (auto _ : state) {
    ++generation;
    // The width alternates with parity: generation 1 gives 801, generation 2 gives 800. Each frame
    // therefore lays out under a different width from the one before.
    tester.setWindowSize({800.0f + static_cast<float>(generation % 2), 600});
    tester.pumpView(cardList(generation));
  }
  // The check runs after the timed loop, so a run that drew nothing reports an error instead of a
  // figure.
  if (tester.visibleTexts().empty()) state.SkipWithError("nothing was drawn");
}
BENCHMARK(FullFrame)->Unit(benchmark::kMillisecond);

void OneCardChanged(benchmark::State& state) {
  ViewTester tester({800, 600});
  tester.pumpView(cardList(0));
  std::vector<CardState*> states;
  // The static_cast relies on Card::createState always making a CardState.
  for (Element* e : tester.findAll(tovela::testing::find::byType<Card>()))
    states.push_back(static_cast<CardState*>(e->state()));
  size_t next = 0;
  for (auto _ : state) {
    // Round-robin: iteration k bumps card k mod 200, so exactly one card's state changes per
    // frame.
    states[next++ % states.size()]->bump();
    tester.pump();
  }
}
BENCHMARK(OneCardChanged)->Unit(benchmark::kMicrosecond);

}  // namespace
