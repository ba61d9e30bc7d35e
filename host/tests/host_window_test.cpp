/*
 * Tests HostWindow against the fake engine's event log: how it starts the engine, registers
 * plug-ins, embeds the view, stays hidden until the first frame, routes messages and releases the
 * engine. The fixture drains the thread's queue and resets the fake before each test and drains
 * again after it, so quit messages and events do not carry over from one test to the next.
 * EngineCalls drops the "offer" events, whose number depends on how many messages Windows sends,
 * so sequence checks see only the engine calls themselves.
 */
#include "host_window.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fake_engine.h"
#include "fake_engine_log.h"
#include "window_test_support.h"

namespace tovela::host {
namespace {

using testing_support::ClassRegisteredWithSystem;
using testing_support::ClientRectangle;
using testing_support::CountOf;
using testing_support::DrainMessagesCountingQuits;
using testing_support::FakeEngineEvents;
using testing_support::kOrigin;
using testing_support::kSize;
using testing_support::Offer;

// Registers nothing; only the "registrar NAME" events that the lookup itself logs are checked.
void RegisterNothing(TovelaRegistrarRef) {}

constexpr HostPlugin kPlugins[] = {
    {"FirstPlugin", RegisterNothing},
    {"SecondPlugin", RegisterNothing},
};

// The engine's events without the message offers.
std::vector<std::string> EngineCalls() {
  // Offers appear for every routed message, in a number the test does not control.
  std::vector<std::string> calls;
  for (const std::string& event : FakeEngineEvents()) {
    if (event.rfind("offer ", 0) != 0) calls.push_back(event);
  }
  return calls;
}

class HostWindowTest : public testing::Test {
 protected:
  // The second entry-point argument is empty, to check that an empty argument reaches the engine
  // in its place.
  HostWindowTest() : project_(L"data") {
    DrainMessagesCountingQuits();
    FakeEngineReset();
    project_.SetEntrypointArguments({"first", ""});
  }
  ~HostWindowTest() override { DrainMessagesCountingQuits(); }

  std::unique_ptr<HostWindow> OpenedWindow() {
    auto window = std::make_unique<HostWindow>(project_, kPlugins);
    // EXPECT rather than ASSERT, because a fatal assertion cannot leave a function that returns a
    // value. The window is returned either way.
    EXPECT_TRUE(window->OpenWindow(L"host", kOrigin, kSize));
    return window;
  }

  tovela::embedding::EngineProject project_;
};

// The engine is created at the client size, not at the requested outer size. Then come the
// registrars in list order, one next-frame callback and a redraw. The paths are the project
// directory joined with fixed names.
TEST_F(HostWindowTest, StartsTheEngineAtClientSizeThenRegistersEmbedsAndAsksForAFrame) {
  auto window = OpenedWindow();
  const RECT client = ClientRectangle(window->WindowHandle());

  EXPECT_EQ(
      EngineCalls(),
      (std::vector<std::string>{
          "create " + std::to_string(client.right) + "x" + std::to_string(client.bottom),
          "registrar FirstPlugin", "registrar SecondPlugin", "next-frame callback", "redraw"}));
  EXPECT_STREQ(FakeEngineLastAssetsPath(), L"data\\app_assets");
  EXPECT_STREQ(FakeEngineLastIcuDataPath(), L"data\\icudtl.dat");
  EXPECT_STREQ(FakeEngineLastAppLibraryPath(), L"data\\app.so");
  ASSERT_EQ(FakeEngineLastArgumentCount(), 2);
  EXPECT_STREQ(FakeEngineLastArgument(0), "first");
  EXPECT_STREQ(FakeEngineLastArgument(1), "");

  // The view must have moved from the fake's parking popup into the host window, and must hold the
  // focus.
  const HWND view = FakeEngineViewWindow();
  EXPECT_EQ(::GetAncestor(view, GA_PARENT), window->WindowHandle());
  EXPECT_EQ(::GetFocus(), view);
}

TEST_F(HostWindowTest, StaysHiddenUntilTheEngineHasDrawnAFrame) {
  auto window = OpenedWindow();
  EXPECT_FALSE(::IsWindowVisible(window->WindowHandle()));

  // 1 shows that opening left a next-frame callback pending, and that running it is what shows the
  // window.
  ASSERT_EQ(FakeEngineDrawFrame(), 1);
  EXPECT_TRUE(::IsWindowVisible(window->WindowHandle()));
}

struct FailedStartCase {
  const char* name;
  FakeEngineStart start;
};

class HostWindowFailedStartTest : public HostWindowTest,
                                  public testing::WithParamInterface<FailedStartCase> {};

// For either failed start, only the "create" call happens: no registrar, callback or redraw
// follows. A view the fake did make stays out of the host window, and no frame callback is
// pending.
TEST_P(HostWindowFailedStartTest, FailsOpenWindowWithoutRegisteringEmbeddingOrShowing) {
  FakeEngineSetStart(GetParam().start);
  auto window = std::make_unique<HostWindow>(project_, kPlugins);

  EXPECT_FALSE(window->OpenWindow(L"host", kOrigin, kSize));

  // The expected list is built from the first actual event, so this checks only that exactly one
  // engine call was made, whatever size it names.
  EXPECT_EQ(EngineCalls(), (std::vector<std::string>{EngineCalls().front()}));
  if (const HWND view = FakeEngineViewWindow()) {
    EXPECT_NE(::GetAncestor(view, GA_PARENT), window->WindowHandle());
  }
  EXPECT_FALSE(::IsWindowVisible(window->WindowHandle()));
  EXPECT_EQ(FakeEngineDrawFrame(), 0);

  // The controller that failed is held until the object goes.
  window.reset();
  // Exactly one release, made when the object goes. A class no longer registered shows that the
  // last window object unregistered it.
  EXPECT_EQ(CountOf(EngineCalls(), "destroy"), 1) << testing::PrintToString(EngineCalls());
  EXPECT_FALSE(ClassRegisteredWithSystem());
}

INSTANTIATE_TEST_SUITE_P(
    Starts, HostWindowFailedStartTest,
    testing::Values(FailedStartCase{"WithoutEngine", kFakeEngineStartsWithoutEngine},
                    FailedStartCase{"WithoutView", kFakeEngineStartsWithoutView}),
    [](const testing::TestParamInfo<FailedStartCase>& info) {
      return std::string(info.param.name);
    });

TEST_F(HostWindowTest, OffersMessagesToTheEngineOnlyOnceItExists) {
  auto window = OpenedWindow();
  const std::vector<std::string> events = FakeEngineEvents();
  ASSERT_FALSE(events.empty());
  // Creation sent messages before the controller was made; none was offered.
  EXPECT_EQ(events.front().rfind("create ", 0), 0u) << events.front();

  ::SendMessageW(window->WindowHandle(), WM_APP + 1, 0, 0);
  // Once the engine exists, each message sent to the window is offered to it exactly once.
  EXPECT_EQ(CountOf(FakeEngineEvents(), Offer(WM_APP + 1)), 1);
}

// An answered message goes no further. The font change returns the fake's 7 without a font reload,
// and the answered WM_SIZE is offered but leaves the view at its old size.
TEST_F(HostWindowTest, AnsweredMessageGetsTheEnginesResultAndNoHostHandling) {
  auto window = OpenedWindow();
  const HWND view = FakeEngineViewWindow();
  const RECT viewBefore = ClientRectangle(view);
  FakeEngineAnswer(WM_FONTCHANGE, 7);
  FakeEngineAnswer(WM_SIZE, 3);

  EXPECT_EQ(::SendMessageW(window->WindowHandle(), WM_FONTCHANGE, 0, 0), 7);
  ::SetWindowPos(window->WindowHandle(), nullptr, 0, 0, 500, 400,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

  EXPECT_EQ(CountOf(FakeEngineEvents(), "fonts"), 0);
  EXPECT_GE(CountOf(FakeEngineEvents(), Offer(WM_SIZE)), 1);
  const RECT viewAfter = ClientRectangle(view);
  EXPECT_EQ(viewAfter.right, viewBefore.right);
  EXPECT_EQ(viewAfter.bottom, viewBefore.bottom);
}

// With no answer, the host reloads the fonts and returns the default handling's 0.
TEST_F(HostWindowTest, UnansweredFontChangeReloadsFontsAndTakesTheBaseHandling) {
  auto window = OpenedWindow();
  const HWND view = FakeEngineViewWindow();

  EXPECT_EQ(::SendMessageW(window->WindowHandle(), WM_FONTCHANGE, 0, 0), 0);
  EXPECT_EQ(CountOf(FakeEngineEvents(), "fonts"), 1);

  // An unanswered WM_SIZE still resizes the view.
  ::SetWindowPos(window->WindowHandle(), nullptr, 0, 0, 500, 400,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_EQ(ClientRectangle(view).right, ClientRectangle(window->WindowHandle()).right);
}

TEST_F(HostWindowTest, ClosingReleasesTheEngineBeforeTheQuitAndOffersNothingAfter) {
  auto window = OpenedWindow();
  window->SetQuitWhenClosed(true);
  // Draining here makes sure that the one WM_QUIT counted below comes from this destruction.
  DrainMessagesCountingQuits();

  ::DestroyWindow(window->WindowHandle());

  const std::vector<std::string> events = FakeEngineEvents();
  // The fake logs plain "destroy" only while no WM_QUIT is queued, so finding it shows the engine
  // was released before the quit was posted.
  const auto destroyed = std::find(events.begin(), events.end(), "destroy");
  ASSERT_NE(destroyed, events.end()) << "released after the quit message, or not at all";
  // No message reaches the engine after its release.
  EXPECT_EQ(std::count_if(destroyed, events.end(),
                          [](const std::string& event) { return event.rfind("offer ", 0) == 0; }),
            0);
  EXPECT_EQ(DrainMessagesCountingQuits(), 1);

  // Destroying the object after the window is already gone must not release the controller a
  // second time.
  window.reset();
  EXPECT_EQ(CountOf(EngineCalls(), "destroy"), 1);
  EXPECT_FALSE(ClassRegisteredWithSystem());
}

// The second TearDown finds nothing left to release, and the handle stays null.
TEST_F(HostWindowTest, SecondTearDownReleasesNothingMore) {
  auto window = OpenedWindow();
  window->TearDown();
  window->TearDown();
  EXPECT_EQ(CountOf(EngineCalls(), "destroy"), 1);
  EXPECT_EQ(window->WindowHandle(), nullptr);
}

// With no explicit TearDown, the destructor destroys the window, releases the engine and
// unregisters the class. The release also drops the pending frame callback, so drawing a frame
// runs nothing.
TEST_F(HostWindowTest, DestroyingTheObjectReleasesTheEngineAndTheWindow) {
  auto window = OpenedWindow();
  const HWND handle = window->WindowHandle();
  window.reset();

  EXPECT_EQ(CountOf(EngineCalls(), "destroy"), 1);
  EXPECT_FALSE(::IsWindow(handle));
  EXPECT_FALSE(ClassRegisteredWithSystem());
  EXPECT_EQ(FakeEngineDrawFrame(), 0);
}

}  // namespace
}  // namespace tovela::host
