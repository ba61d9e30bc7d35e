/*
 * Tests the app shell and stream view inside the ShellTest fixture, whose mount, rectOf, context
 * and tester build and inspect the tree. They check that the locale sets layout direction and the
 * controls' texts, and that views keep their state across a locale change. They also cover how
 * requested locales are resolved, that shell services fail outside a shell, and when a theme
 * change repaints everything. StreamViewTest renders each stream snapshot as text, so its tests
 * read the stream's state from what is shown.
 */
#include "tovela/controls/controls.h"

#include <chrono>

#include "shell_fixture.h"
#include "tovela/async/stream.h"
#include "tovela/controls/stream_view.h"
#include "tovela/controls/text.h"
#include "tovela/controls/theme_scope.h"

namespace tovela::controls {
namespace {

using testing::find::byType;
using testing::find::text;

// Counts its own builds' state: survives rebuilds from above when kept.
class Counter : public ui::StatefulView {
 public:
  // Each Counter gets a fresh CounterState; the tree decides whether an existing one is kept.
  std::shared_ptr<ui::StateBase> createState() const override;
};
class CounterState : public ui::State<Counter> {
 public:
  ui::AnyView build(ui::BuildContext&) override { return Text("count " + std::to_string(count)); }
  // Nothing in the view changes it; tests set it directly to tell a kept state from a new one.
  int count = 0;
};
std::shared_ptr<ui::StateBase> Counter::createState() const {
  return std::make_shared<CounterState>();
}

using AppShellTest = ShellTest;

TEST_F(AppShellTest, PersianLaysARowOutRightToLeftAndEnglishLeftToRight) {
  const auto row = [] { return ui::Row({.children = {Text("first"), Text("second")}}); };
  mount(row(), "fa");
  // Under Persian the first child lies to the right of the second.
  EXPECT_GT(rectOf("first").x, rectOf("second").x);
  EXPECT_EQ(ui::Directionality::of(*context), ui::TextDirection::RightToLeft);
  mount(row(), "en");
  EXPECT_LT(rectOf("first").x, rectOf("second").x);
  EXPECT_EQ(ui::Directionality::of(*context), ui::TextDirection::LeftToRight);
}

TEST_F(AppShellTest, ChangingTheLocaleRelaysOutInTheNewDirectionAndKeepsStates) {
  mount(ui::Align({.alignment = ui::Alignment::topStart(), .child = Counter()}), "en");
  // Sets a marker value that survives only if the locale change keeps this state.
  tester.state<CounterState>(byType<Counter>()).count = 41;
  const float leftInEnglish = tester.rectOf(byType<Counter>()).x;
  mount(ui::Align({.alignment = ui::Alignment::topStart(), .child = Counter()}), "fa");
  EXPECT_EQ(tester.state<CounterState>(byType<Counter>()).count, 41);
  // topStart follows text direction, so under Persian the counter moves towards the right edge.
  EXPECT_GT(tester.rectOf(byType<Counter>()).x, leftInEnglish) << "start is now the right";
}

TEST_F(AppShellTest, ProvidesTheLocaleThemeAndTheControlsOwnTexts) {
  // No home view; the mount only provides the shell's services to read through context.
  mount(nullptr, "fa");
  EXPECT_EQ(Localizations::localeOf(*context).languageCode(), "fa");
  EXPECT_EQ(ControlsLocalizations::of(*context).dismissLabel,
            ControlsLocalizations::persian().dismissLabel);
  // The colour the fixture's theme is expected to carry.
  EXPECT_EQ(ThemeScope::of(*context).colors.primary, ui::Color::fromRgb(0x1565C0));
  EXPECT_EQ(AppShell::titleOf(*context), "Tovela");
  mount(nullptr, "en");
  EXPECT_EQ(ControlsLocalizations::of(*context).dismissLabel, "Dismiss");
}

TEST_F(AppShellTest, TheLocaleInForceIsASupportedOne) {
  using locale::Locale;
  const std::vector<Locale> supported = {Locale("en"), Locale("fa")};
  struct Case {
    std::optional<Locale> requested;
    Locale expected;
  };
  // Region-tagged fa-IR resolves to plain fa, while de and no locale both fall back to en.
  // Upper-case FA also falls back to en, so matching is case-sensitive.
  const Case cases[] = {
      {Locale("fa"), Locale("fa")},       {Locale("en"), Locale("en")},
      {Locale("fa", "IR"), Locale("fa")}, {Locale("de"), Locale("en")},
      {std::nullopt, Locale("en")},       {Locale("FA"), Locale("en")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resolveLocale(c.requested, supported), c.expected)
        << (c.requested ? c.requested->toLanguageTag() : "none");
  }
  // Direction comes from the language code alone, as these two cases show.
  EXPECT_EQ(LayoutLocalizations::directionFor(Locale("iw")), ui::TextDirection::RightToLeft);
  EXPECT_EQ(LayoutLocalizations::directionFor(Locale("prs")), ui::TextDirection::LeftToRight);
}

TEST_F(AppShellTest, ServicesAreAProgrammingErrorOutsideAShell) {
  std::optional<ui::BuildContext> outside;
  // Captures a context from a tree with no AppShell around it.
  tester.pumpView(ContextProbe([&](ui::BuildContext& c) { outside = c; }));
  EXPECT_THROW(SnackBarHost::of(*outside), std::logic_error);
  EXPECT_THROW(DialogService::of(*outside), std::logic_error);
}

// Pumping an identical theme again must not damage the whole window; only a changed primary colour
// does.
TEST_F(AppShellTest, ANewThemeRepaintsTheWholeWindow) {
  auto themed = [](ui::Color primary) {
    return AppShell({.theme = Theme::light(primary), .home = Text("home")});
  };
  tester.pumpView(themed(ui::Color::fromRgb(0x1565C0)));
  tester.pumpView(themed(ui::Color::fromRgb(0x1565C0)));
  EXPECT_FALSE(tester.displayList().damage.all) << "the same theme";
  tester.pumpView(themed(ui::Color::fromRgb(0x2E7D32)));
  EXPECT_TRUE(tester.displayList().damage.all);
}

// The stream view in the tree: each event rebuilds it, a new stream waits again.
class StreamViewTest : public ShellTest {
 protected:
  ui::AnyView viewOn(async::Stream<std::string> stream) {
    return StreamView<std::string>(
        {.stream = std::move(stream),
         .builder = [](ui::BuildContext&, const AsyncSnapshot<std::string>& s) -> ui::AnyView {
           if (s.isWaiting()) return Text("waiting");
           if (s.hasError()) return Text("error " + s.errorText());
           const std::string done = s.connectionState() == ConnectionState::Done ? " done" : "";
           return Text((s.hasData() ? s.data() : "none") + done);
         }});
  }
  bool shows(const std::string& t) { return tester.exists(text(t)); }
};

TEST_F(StreamViewTest, WaitingThenDataThenErrorWithoutDataThenDone) {
  async::StreamController<std::string> source;
  mount(viewOn(source.stream()));
  EXPECT_TRUE(shows("waiting"));
  source.add("alice");
  tester.pump();
  EXPECT_TRUE(shows("alice"));
  source.addError(std::make_exception_ptr(std::runtime_error("denied")));
  tester.pump();
  EXPECT_TRUE(shows("error denied"));
  source.add("bob");
  // The later data replaces the error, and close adds " done".
  source.close();
  tester.pump();
  EXPECT_TRUE(shows("bob done"));
}

TEST_F(StreamViewTest, ANewStreamAtTheNextBuildCancelsTheOldOneAndWaitsAgain) {
  async::StreamController<std::string> first(async::StreamKind::Broadcast);
  async::StreamController<std::string> second(async::StreamKind::Broadcast);
  mount(viewOn(first.stream()));
  first.add("old");
  tester.pump();
  ASSERT_TRUE(shows("old"));
  // Remounting with a different stream cancels the first subscription and starts over in the
  // waiting state.
  mount(viewOn(second.stream()));
  EXPECT_TRUE(shows("waiting"));
  EXPECT_FALSE(first.hasListener());
  second.add("new");
  tester.pump();
  EXPECT_TRUE(shows("new"));
  // The same stream at the next build keeps both its subscription and its last data.
  mount(viewOn(second.stream()));
  EXPECT_TRUE(shows("new")) << "the same stream keeps its subscription";
  // Removing the view from the tree cancels its subscription.
  mount(nullptr);
  EXPECT_FALSE(second.hasListener()) << "leaving the tree cancels";
}

}  // namespace
}  // namespace tovela::controls
