// Frames of toolkit views painted by the engine's renderer twice: once repainting only what
// each frame's damage names, into the bitmap that the frames before it left, and once whole
// into a fresh bitmap. After every frame the two must agree pixel for pixel, in the cases
// where painting only what changed usually goes wrong.
#include <windows.h>

#include "dib_section.h"
#include "gdiplus_include.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "damage_region.h"
#include "display_list.h"
#include "image_store.h"
#include "renderer.h"
#include "text_layout.h"
#include "text_system.h"
#include "tovela/controls/animated.h"
#include "tovela/controls/app_shell.h"
#include "tovela/controls/decorated_box.h"
#include "tovela/controls/dialog_service.h"
#include "tovela/controls/localizations.h"
#include "tovela/controls/text.h"
#include "tovela/engine_binding/frame_encoder.h"
#include "tovela/locale/locale_data.h"
#include "tovela/testing/view_tester.h"
#include "tovela/ui/ui.h"
#include "utf.h"

namespace {

using namespace std::chrono_literals;
using namespace tovela;
using tovela::testing::ViewTester;
namespace find = tovela::testing::find;

// A fractional scale, so that logical edges fall inside physical pixels.
constexpr float kScale = 1.25f;
constexpr ui::Size kWindow{480, 360};
// 600 x 450 physical pixels at the 1.25 scale.
const int kWidth = static_cast<int>(kWindow.width * kScale);
const int kHeight = static_cast<int>(kWindow.height * kScale);

// GDI+ is started once for the whole test program and shut down after the last test.
class GdiplusEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    Gdiplus::GdiplusStartupInput input;
    Gdiplus::GdiplusStartup(&token_, &input, nullptr);
  }
  void TearDown() override { Gdiplus::GdiplusShutdown(token_); }

 private:
  ULONG_PTR token_ = 0;
};
// Registered during static initialization, before the tests run; googletest owns the environment.
[[maybe_unused]] const auto* const gdiplus =
    ::testing::AddGlobalTestEnvironment(new GdiplusEnvironment);

// Measures as the engine does, so that the toolkit lays text out as wide as it is drawn.
class EngineMeasurer final : public ui::TextMeasurer {
 public:
  explicit EngineMeasurer(engine::TextSystem& text) : text_(text) {}
  ui::TextMetrics measure(std::string_view text, const ui::TextStyle& style,
                          ui::TextDirection direction) override {
    // An empty family is passed as null rather than as an empty name.
    const TovelaFont font{style.fontFamily.empty() ? nullptr : style.fontFamily.c_str(),
                          style.fontSize, static_cast<int>(style.weight), 0};
    TovelaTextMetrics metrics{};
    engine::measureText(text_, font, text, direction == ui::TextDirection::RightToLeft, kScale,
                        metrics);
    return {metrics.width, metrics.height, metrics.ascent};
  }
  // No case has a text field, the one user of caret places: every caret stands at the start.
  std::vector<float> caretOffsets(std::string_view text, const ui::TextStyle&,
                                  ui::TextDirection) override {
    // Counts the bytes that do not continue a UTF-8 sequence, one per code point, and gives one
    // more offset for the end: five letters, one of them two bytes long, give six offsets.
    const auto codePoints =
        std::count_if(text.begin(), text.end(), [](char byte) { return (byte & 0xC0) != 0x80; });
    return std::vector<float>(static_cast<size_t>(codePoints) + 1, 0.0f);
  }

 private:
  engine::TextSystem& text_;
};

// A 32-bit bitmap that a renderer presents its frame into, to be read back.
class Snapshot {
 public:
  Snapshot() {
    dc_ = CreateCompatibleDC(nullptr);
    // Top-down, so row y starts at y * kWidth in the bits.
    bitmap_ = engine::createTopDownDibSection(dc_, kWidth, kHeight, &bits_);
    previous_ = SelectObject(dc_, bitmap_);
  }
  ~Snapshot() {
    SelectObject(dc_, previous_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  Snapshot(const Snapshot&) = delete;
  Snapshot& operator=(const Snapshot&) = delete;

  const uint32_t* take(const engine::Renderer& renderer) {
    // The whole view is presented, so both snapshots cover the same pixels.
    renderer.present(dc_, RECT{0, 0, kWidth, kHeight});
    // GDI may batch drawing; flushing completes the bits before they are read.
    GdiFlush();
    // Points into this snapshot's bitmap, so it is valid only while the snapshot lives.
    return static_cast<const uint32_t*>(bits_);
  }

 private:
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ previous_ = nullptr;
  void* bits_ = nullptr;
};

// How many pixels differ and the box around them; empty when none does.
std::string differences(const uint32_t* a, const uint32_t* b) {
  // The box starts inverted so that the first differing pixel sets all four edges.
  int count = 0, left = kWidth, top = kHeight, right = -1, bottom = -1;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const size_t i = static_cast<size_t>(y) * kWidth + x;
      if (a[i] == b[i]) continue;
      ++count;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (count == 0) return "";
  std::ostringstream out;
  // For example: 3 pixels differ, within x 10..12, y 5..5.
  out << count << " pixels differ, within x " << left << ".." << right << ", y " << top << ".."
      << bottom;
  return out.str();
}

// Builds `scene(step)`. A test moves it on through its state, so that only this subtree
// builds again, as a screen's own part does when its state changes.
class Stage : public ui::StatefulView {
 public:
  explicit Stage(std::function<ui::AnyView(int step)> scene) : scene_(std::move(scene)) {}
  std::shared_ptr<ui::StateBase> createState() const override;
  std::function<ui::AnyView(int)> scene_;
};

class StageState : public ui::State<Stage> {
 public:
  // The step is 0 for the first frame, and each call moves the scene one step on.
  void next() {
    setState([this] { ++step_; });
  }
  ui::AnyView build(ui::BuildContext&) override { return view().scene_(step_); }

 private:
  int step_ = 0;
};

std::shared_ptr<ui::StateBase> Stage::createState() const {
  return std::make_shared<StageState>();
}

// Every card has the same radius and padding; only colour, shadow and child vary.
ui::AnyView card(ui::Color color, std::optional<controls::BoxShadow> shadow, ui::AnyView child) {
  return controls::DecoratedBox({.color = color,
                                 .radius = 12,
                                 .shadow = shadow,
                                 .padding = ui::EdgeInsets::all(12),
                                 .child = std::move(child)});
}

const std::string kPersian =
    "\xd8\xae\xd8\xa7\xd9\x86\xd9\x88\xd8\xa7\xd8\xaf\xd9\x87\xd9\x94 \xd8\xb4\xd9\x85\xd8\xa7 "
    "\xd8\xb3\xd8\xa7\xd8\xae\xd8\xaa\xd9\x87 \xd8\xb4\xd8\xaf";  // "your family was created"

// What stays put behind each scene: cards with English and Persian text.
ui::AnyView backdrop() {
  // Four cards under each scene, so wherever a scene's part moves off them, the repainted area
  // must show them again.
  std::vector<ui::AnyView> rows;
  for (int i = 0; i < 4; ++i) {
    rows.push_back(card(
        ui::Color::fromRgb(i % 2 ? 0xE3F2FD : 0xFFFFFF), controls::BoxShadow{},
        ui::Column(
            {.crossAxisAlignment = ui::CrossAxisAlignment::Stretch,
             .children = {controls::Text("Family " + std::to_string(i + 1)),
                          controls::Text(controls::TextProps{
                              .text = kPersian, .direction = ui::TextDirection::RightToLeft})}})));
  }
  return ui::Padding({.padding = ui::EdgeInsets::all(16),
                      .child = ui::Column({.crossAxisAlignment = ui::CrossAxisAlignment::Stretch,
                                           .spacing = 12,
                                           .children = std::move(rows)})});
}

ui::AnyView at(float start, float top, ui::AnyView child) {
  return ui::Positioned({.start = start, .top = top, .child = std::move(child)});
}

ui::AnyView layered(std::vector<ui::AnyView> children) {
  return ui::Stack({.fit = ui::StackFit::Expand, .children = std::move(children)});
}

// ---- The cases: a scene and what happens to it, frame by frame.

struct Driver {
  ViewTester& tester;
  // Finds the single Stage and advances its state.
  void next() { tester.state<StageState>(find::byType<Stage>()).next(); }
  controls::DialogService& dialogs() {
    // Looked up through the Stage's build context.
    return controls::DialogService::of(tester.findOne(find::byType<Stage>()).context());
  }
};

using Step = std::function<void(Driver&)>;

struct Case {
  const char* name;
  std::function<ui::AnyView(int step)> scene;
  std::vector<Step> steps;
};

// googletest prints a parameter through PrintTo, here by its name.
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

std::vector<Step> nextSteps(int count) {
  // `count` copies of one step that advances the Stage.
  return std::vector<Step>(static_cast<size_t>(count), [](Driver& d) { d.next(); });
}

ui::AnyView movingBox(int step) {
  // The position repeats every six steps and falls off the pixel grid: step 1 puts x at 57.3
  // logical, 71.625 physical.
  const float x = 20 + 37.3f * static_cast<float>(step % 6);
  const float y = 30 + 11.7f * static_cast<float>(step % 6);
  return at(x, y,
            ui::SizedBox({.width = 120,
                          .height = 80,
                          .child = card(ui::Color::fromRgb(0xFFF3E0), controls::BoxShadow{},
                                        controls::Text("moving"))}));
}

// The cards below the first are the same views at every step, in a column of a fixed size:
// they are only moved.
ui::AnyView pushedDown(int step) {
  static const ui::AnyView below = ui::Column(
      {.spacing = 8,
       .children = {
           card(ui::Color::fromRgb(0xFFFFFF), controls::BoxShadow{}, controls::Text("below")),
           card(ui::Color::fromRgb(0xF3E5F5), std::nullopt, controls::Text("further"))}});
  // The height cycles 10, 33.5, 57, 80.5, so each step pushes the cards below 23.5 lower and every
  // fourth lifts them back by 70.5.
  const float height = 10 + 23.5f * static_cast<float>(step % 4);
  return at(250, 20,
            ui::SizedBox(
                {.width = 200,
                 .height = 300,
                 .child = ui::Column({.crossAxisAlignment = ui::CrossAxisAlignment::Stretch,
                                      .spacing = 8,
                                      .children = {card(ui::Color::fromRgb(0xE8F5E9), std::nullopt,
                                                        ui::SizedBox({.height = height})),
                                                   below}})}));
}

ui::AnyView growingShadow(int step) {
  const float grow = static_cast<float>(step % 5);  // the fifth step takes the shadow away
  std::optional<controls::BoxShadow> shadow;
  // The step after the largest shadow (grow 3) has none, so the area that shadow covered must be
  // repainted bare.
  if (step % 5 != 4) {
    // Each number after the colour grows with `grow`, so the shadow changes every step.
    shadow =
        controls::BoxShadow{ui::Color::fromArgb(0x50000000), {0, 2 + grow}, 4 + 8 * grow, grow};
  }
  return at(150, 110,
            ui::SizedBox({.width = 160,
                          .height = 100,
                          .child = card(ui::Color::fromRgb(0xFFFFFF), shadow, nullptr)}));
}

// The content is the same view at every step, and some steps keep the width: there only the
// clip's corners change, and nothing but the clip paints anew.
ui::AnyView changingClip(int step) {
  // Laid out 300 x 200, wider and taller than any clip below, so the clip always cuts it.
  static const ui::AnyView content = layered({ui::Positioned(
      {.start = 0,
       .top = 0,
       .width = 300,
       .height = 200,
       .child = controls::DecoratedBox(
           {.gradient = controls::Gradient{
                .colors = {ui::Color::fromRgb(0x1565C0), ui::Color::fromRgb(0xC62828)}}})})});
  // Width by step % 6 and radius 4 + 6 * (step % 4): from step 1 to 2 the width stays 140 while
  // the radius goes 10 to 16, and from step 4 to 5 it stays 30 while the radius goes 4 to 10.
  const float widths[] = {60, 140, 140, 230, 30, 30};
  return at(
      60, 80,
      ui::ClipRoundedRect(
          {.radii = ui::CornerRadii::all(4 + 6 * static_cast<float>(step % 4)),
           .child = ui::SizedBox({.width = widths[step % 6], .height = 120, .child = content})}));
}

ui::AnyView rightToLeftText(int step) {
  // Indexed by step % 5: two copies, a short text, one copy, none at all and three copies, so the
  // run grows, shrinks and vanishes from its start.
  const std::string texts[] = {kPersian + " " + kPersian, "\xd8\xae\xd8\xa7\xd9\x86\xd9\x87",
                               kPersian, "", kPersian + " " + kPersian + " " + kPersian};
  return at(
      40, 200,
      ui::SizedBox({.width = 400,
                    .child = ui::Directionality(
                        {.direction = ui::TextDirection::RightToLeft,
                         .child = ui::Align({.alignment = ui::Alignment::topStart(),
                                             .child = controls::Text(controls::TextProps{
                                                 .text = texts[step % 5], .fontSize = 20})})})}));
}

// A counter and a box that keep changing, with or without a dialog over them.
ui::AnyView changingContent(int step) {
  // The counter's text and the box's position change at every step, so each frame has damage, also
  // under a dialog.
  return layered({at(30, 30, controls::Text("count " + std::to_string(step * 7))),
                  at(40 + 13.0f * static_cast<float>(step), 160,
                     ui::SizedBox({.width = 50,
                                   .height = 50,
                                   .child = controls::DecoratedBox(
                                       {.color = ui::Color::fromRgb(0x2E7D32), .radius = 8})}))});
}

// The dialog's content is fixed; only opening and closing it change the frame.
void openDialog(Driver& d) {
  d.dialogs().open([](ui::BuildContext&) {
    return controls::Dialog({.title = controls::Text("New version"),
                             .content = controls::Text("A new version is ready."),
                             .actions = {controls::Text("Later")}});
  });
}

// The step is ignored: only scrolling changes this frame.
ui::AnyView scrollingCards(int) {
  std::vector<ui::AnyView> cards;
  for (int i = 0; i < 30; ++i) {
    cards.push_back(card(ui::Color::fromRgb(i % 3 ? 0xFFFFFF : 0xFFF8E1), controls::BoxShadow{},
                         controls::Text("Card " + std::to_string(i + 1) + " TVL-" +
                                        std::to_string(100000 + 37 * i))));
  }
  return ui::ScrollView(
      ui::Padding({.padding = ui::EdgeInsets::all(16),
                   .child = ui::Column({.crossAxisAlignment = ui::CrossAxisAlignment::Stretch,
                                        .spacing = 10,
                                        .children = std::move(cards)})}));
}

Step scrollBy(float dy) {
  // Scrolls the one ScrollView by `dy` through the tester.
  return [dy](Driver& d) { d.tester.scroll(find::byType<ui::ScrollView>(), dy); };
}

ui::AnyView turningSpinner(int) {
  // The spinner animates by itself: the steps do nothing and each frame comes from pumping time.
  return at(200, 60, controls::Spinner({.size = 40}));
}

Step waitAFrame() {
  // A step that only lets pumpAFrame move the clock on.
  return [](Driver&) {};
}

// The dialog case opens a dialog, changes the content under it twice, closes it, changes the
// content, then opens and at once closes another. The scroll amounts add to -10, so the last one
// asks to go above where the list began.
std::vector<Case> cases() {
  return {
      {"a_box_that_moves", movingBox, nextSteps(7)},
      {"boxes_that_one_above_them_pushes_down", pushedDown, nextSteps(6)},
      {"a_shadow_that_grows_and_goes", growingShadow, nextSteps(6)},
      {"a_clip_that_changes", changingClip, nextSteps(7)},
      {"right_to_left_text_that_changes_length", rightToLeftText, nextSteps(6)},
      {"a_dialog_opening_and_closing_over_changing_content",
       changingContent,
       {[](Driver& d) { d.next(); }, openDialog, [](Driver& d) { d.next(); },
        [](Driver& d) { d.next(); }, [](Driver& d) { d.dialogs().closeTopmost(); },
        [](Driver& d) { d.next(); }, openDialog, [](Driver& d) { d.dialogs().closeTopmost(); }}},
      {"a_scroll",
       scrollingCards,
       {scrollBy(37), scrollBy(120), scrollBy(-50), scrollBy(400), scrollBy(-517)}},
      {"a_turning_spinner", turningSpinner, std::vector<Step>(8, waitAFrame())},
  };
}

// Each case gets a fresh fixture, so both renderers start from nothing.
class PartialPainting : public ::testing::TestWithParam<Case> {
 protected:
  PartialPainting() {
    locale::installLocaleDataFile(TOVELA_TEST_LOCALE_DATA_FILE);
    // Fonts load from the test fonts directory, or from an empty path when that name is not valid
    // UTF-8.
    std::optional<std::wstring> fonts = engine::utf8ToWide(TOVELA_TEST_FONTS_DIR);
    text_.loadFonts(fonts ? *fonts : L"");
    // The window is kWindow logical pixels at kScale, matching kWidth x kHeight.
    tester_.binding().setWindowMetrics(kWindow, kScale);
  }

  void mount(ui::AnyView home) {
    // The debug banner is hidden so it paints nothing over the cases.
    tester_.pumpView(
        controls::AppShell({.title = "Tovela",
                            .locale = locale::Locale("en"),
                            .supportedLocales = {locale::Locale("en"), locale::Locale("fa")},
                            .localizationsDelegates = {controls::ControlsLocalizations::delegate(),
                                                       controls::LayoutLocalizations::delegate()},
                            .home = std::move(home),
                            .debugBanner = controls::DebugBanner::Hidden}));
    // Both renderers start from this first frame.
    paintLastFrame();
  }

  // Paints the frame the tester drew last into both renderers.
  void paintLastFrame() {
    // The tester's list is encoded into an engine display list, as the engine would receive it.
    const engine::DisplayList list(encoder_.encode(tester_.displayList()));
    engine::DamageRegion damage;
    // The partial renderer repaints only what the frame names, over what it kept from earlier
    // frames.
    damage.addDamageOf(list, kScale);
    partial_.paint(list, damage, kWidth, kHeight, kScale);
    engine::DamageRegion everything;
    everything.addAll();
    // The whole renderer repaints everything every time and is the reference.
    whole_.paint(list, everything, kWidth, kHeight, kScale);
  }

  // Draws the frame that follows, if one is due, and paints it; true when one was.
  bool pumpAFrame() {
    const size_t before = tester_.platform().framesPresented();
    // 16 ms of time, about one frame at 60 Hz.
    tester_.pump(16ms);
    // No frame presented means nothing changed; the renderers are left as they are.
    if (tester_.platform().framesPresented() == before) return false;
    paintLastFrame();
    return true;
  }

  std::string differencesNow() {
    // Both snapshots live until the comparison ends, since take returns pointers into them.
    Snapshot partial, whole;
    return differences(partial.take(partial_), whole.take(whole_));
  }

  // Declared before the measurer and tester, which use it: members are built in declaration order.
  engine::TextSystem text_;
  engine::ImageStore images_{L""};
  EngineMeasurer measurer_{text_};
  ViewTester tester_{kWindow, measurer_};
  // Every image name resolves to an empty image.
  engine_binding::FrameEncoder encoder_{
      [](const std::string&) { return engine_binding::EngineImage{}; }};
  // Both renderers share one text system and image store; only the damage they paint differs.
  engine::Renderer partial_{text_, images_};
  engine::Renderer whole_{text_, images_};
};

TEST_P(PartialPainting, EveryFrameMatchesTheFramePaintedWhole) {
  const Case& c = GetParam();
  // The backdrop stays fixed while only the Stage rebuilds.
  mount(layered({backdrop(), Stage(c.scene)}));
  Driver driver{tester_};
  int frames = 0;
  for (size_t i = 0; i < c.steps.size(); ++i) {
    c.steps[i](driver);
    // The step's frame and any that follow from it (a layout that builds, an animation).
    for (int pumps = 0; pumps < 3 && pumpAFrame(); ++pumps) {
      // Counts only presented frames, each compared at once; the loop ends after three pumps or at
      // the first pump with no frame.
      ++frames;
      // ASSERT stops the case at the first differing frame, naming the step.
      ASSERT_EQ(differencesNow(), "") << "after step " << i + 1 << " of " << c.name;
    }
  }
  // A step that drew no frame would leave nothing to compare, so every step must present at least
  // one.
  EXPECT_GE(frames, static_cast<int>(c.steps.size())) << "every step drew a frame";
  // A last frame damaged all over would be painted whole by both renderers and prove nothing.
  EXPECT_FALSE(tester_.displayList().damage.all) << "the last frame was painted in part";
}

INSTANTIATE_TEST_SUITE_P(Cases, PartialPainting, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           // Each test is named after its case.
                           return std::string(info.param.name);
                         });

}  // namespace
