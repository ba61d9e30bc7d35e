// The engine DLL driven through its C interfaces, with a small test app library.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tovela/codec/codec.h"
#include "tovela_app_interface.h"
#include "tovela_embedding.h"

namespace {

using namespace std::chrono_literals;
using tovela::codec::Value;

// Runs the thread's message loop until `done` or the timeout; false on timeout. The
// default bound is one that only a hang exceeds, even on a slow, loaded machine.
bool pumpUntil(const std::function<bool()>& done,
               std::chrono::milliseconds timeout = std::chrono::seconds(120)) {
  // The deadline is fixed once, and `done` is checked before it, so a condition that is already
  // true returns true even with a zero timeout.
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    MSG message;
    // Drains every queued message before `done` is checked again, so callbacks that arrive as
    // messages on this thread get to run.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    // Sleeps at most 5 ms, or until a new message arrives, so the loop neither spins nor
    // oversleeps. The wait is skipped when `done` has just become true, so the function returns at
    // once.
    if (!done()) MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
  }
  return true;
}

void pumpFor(std::chrono::milliseconds duration) {
  // The condition is never true, so this always runs for the whole duration, and the false result
  // is ignored.
  pumpUntil([] { return false; }, duration);
}

// The test app's counters, read through a handle that keeps the library loaded.
class TestAppCounters {
 public:
  // Loading the library that the engine loads by the same path gives the same module with its
  // reference count raised. The counters are therefore the engine's copy, and they stay readable
  // after a controller has unloaded its reference.
  TestAppCounters() : module_(LoadLibraryW(L"testdata\\good\\app.so")) {}
  ~TestAppCounters() {
    if (module_) FreeLibrary(module_);
  }
  int get(const char* name) const {
    // Each counter is an exported int variable. A missing export gives -1, which differs from a
    // counter that is merely zero.
    auto* counter = reinterpret_cast<int*>(GetProcAddress(module_, name));
    return counter ? *counter : -1;
  }
  bool loaded() const { return module_ != nullptr; }

 private:
  HMODULE module_;
};

// The paths are relative to the working directory, so the tests must run from the folder that
// holds `testdata`.
struct Paths {
  const wchar_t* assets = L"testdata\\good\\app_assets";
  const wchar_t* icu = L"testdata\\good\\icudtl.dat";
  const wchar_t* app = L"testdata\\good\\app.so";
};

TovelaViewControllerRef createController(const Paths& paths = {}) {
  // Zero-initialised, so every field that is not set here is zero. `struct_size` tells the engine
  // how much of the struct was filled.
  TovelaEngineProperties properties{};
  properties.struct_size = sizeof properties;
  properties.assets_path = paths.assets;
  properties.icu_data_path = paths.icu;
  properties.app_library_path = paths.app;
  // The 320 by 240 size is what the semantics test expects to find in the written file.
  return TovelaViewControllerCreate(320, 240, &properties);
}

// Native handlers and reports of one test.
struct NativeSide {
  std::vector<std::string> reports;
  TovelaReplyHandleRef held = nullptr;

  static void onReport(TovelaMessengerRef, const char*, const uint8_t* data, size_t size,
                       TovelaReplyHandleRef reply, void* self) {
    // Records the payload as a string, then answers with an empty reply so that the app's request
    // completes.
    static_cast<NativeSide*>(self)->reports.emplace_back(reinterpret_cast<const char*>(data), size);
    TovelaMessengerSendReply(reply, nullptr, 0);
  }
  // Answers from a worker thread, as a plug-in that does blocking work would.
  static void onEcho(TovelaMessengerRef, const char*, const uint8_t* data, size_t size,
                     TovelaReplyHandleRef reply, void*) {
    // The worker gets its own copy of the payload. Because of the join, the handler returns only
    // after the reply has been sent from the other thread.
    std::vector<uint8_t> copy(data, data + size);
    std::thread([reply, copy] {
      TovelaMessengerSendReply(reply, copy.data(), copy.size());
    }).join();
  }
  static void onHold(TovelaMessengerRef, const char*, const uint8_t*, size_t,
                     TovelaReplyHandleRef reply, void* self) {
    // The reply is deliberately not sent here. It is kept so that the shutdown test can send it
    // after the controller is gone.
    static_cast<NativeSide*>(self)->held = reply;
  }

  // The handlers get `this` as their context, so this object must outlive the controller; TearDown
  // destroys the controller before the fixture's members go.
  void install(TovelaMessengerRef messenger) {
    TovelaMessengerSetHandler(messenger, "test.report", onReport, this);
    TovelaMessengerSetHandler(messenger, "native.echo", onEcho, this);
    TovelaMessengerSetHandler(messenger, "native.hold", onHold, this);
  }
};

struct AppReply {
  bool arrived = false;
  bool hasReply = false;
  std::vector<uint8_t> bytes;
  // `arrived` is set for every answer. A zero `hasReply` is what a channel without a handler
  // gives, as the no-handler test checks.
  static void store(const uint8_t* data, size_t size, int hasReply, void* self) {
    auto* reply = static_cast<AppReply*>(self);
    reply->arrived = true;
    reply->hasReply = hasReply != 0;
    reply->bytes.assign(data, data + size);
  }
};

class EngineTest : public testing::Test {
 protected:
  void SetUp() override {
    // The counters' handle is taken before the controller exists. Being declared first, it is also
    // released last, after TearDown.
    ASSERT_TRUE(counters_.loaded());
    controller_ = createController();
    engine_ = TovelaViewControllerGetEngine(controller_);
    ASSERT_NE(engine_, nullptr);
    // All the native handlers sit on the messenger of the registrar named "test", and they are
    // installed before any pumping lets the app run.
    messenger_ = TovelaRegistrarGetMessenger(TovelaEngineGetRegistrarForPlugin(engine_, "test"));
    native_.install(messenger_);
  }
  void TearDown() override {
    // Null when the test has already destroyed the controller itself.
    if (controller_) TovelaViewControllerDestroy(controller_);
  }

  std::string waitForReport() {
    // `reported_` counts the reports already consumed, so each call waits for one more. If several
    // arrive at once, only the latest is returned; on a timeout the result is empty.
    const size_t before = reported_;
    EXPECT_TRUE(pumpUntil([&] { return native_.reports.size() > before; }));
    reported_ = native_.reports.size();
    return reported_ > before ? native_.reports.back() : std::string();
  }

  AppReply sendToApp(const char* channel, const std::vector<uint8_t>& bytes) {
    AppReply reply;
    // A return of 1 means the send was accepted. The reply lives on this stack frame, so pumping
    // until it arrives is what keeps the callback's target alive.
    EXPECT_EQ(TovelaMessengerSendWithReply(messenger_, channel, bytes.data(), bytes.size(),
                                           AppReply::store, &reply),
              1);
    EXPECT_TRUE(pumpUntil([&] { return reply.arrived; }));
    return reply;
  }

  TestAppCounters counters_;
  TovelaViewControllerRef controller_ = nullptr;
  TovelaEngineRef engine_ = nullptr;
  TovelaMessengerRef messenger_ = nullptr;
  NativeSide native_;
  size_t reported_ = 0;
};

struct StartFailure {
  const char* name;
  Paths paths;
};

// Each case breaks exactly one of the three start paths.
class EngineStartFailure : public testing::TestWithParam<StartFailure> {};

TEST_P(EngineStartFailure, GivesAControllerWithoutEngineOrView) {
  // A failed start still gives a controller, which must be destroyed like any other.
  TovelaViewControllerRef controller = createController(GetParam().paths);
  ASSERT_NE(controller, nullptr);
  EXPECT_EQ(TovelaViewControllerGetEngine(controller), nullptr);
  EXPECT_EQ(TovelaViewControllerGetView(controller), nullptr);
  TovelaViewControllerForceRedraw(controller);  // harmless without an engine
  TovelaViewControllerDestroy(controller);
}

// Each case's `name` becomes the suffix of its test name, so it must be a valid identifier.
INSTANTIATE_TEST_SUITE_P(
    Cases, EngineStartFailure,
    testing::Values(StartFailure{"missing_app_library",
                                 {L"testdata\\good\\app_assets", L"testdata\\good\\icudtl.dat",
                                  L"testdata\\missing\\app.so"}},
                    StartFailure{"missing_locale_data",
                                 {L"testdata\\good\\app_assets", L"testdata\\missing\\icudtl.dat",
                                  L"testdata\\good\\app.so"}},
                    StartFailure{"locale_data_with_wrong_header",
                                 {L"testdata\\good\\app_assets", L"testdata\\bad-icudtl.dat",
                                  L"testdata\\good\\app.so"}},
                    StartFailure{"app_library_that_is_no_library",
                                 {L"testdata\\good\\app_assets", L"testdata\\good\\icudtl.dat",
                                  L"testdata\\bad-icudtl.dat"}},
                    StartFailure{"library_without_entry_point",
                                 {L"testdata\\good\\app_assets", L"testdata\\good\\icudtl.dat",
                                  L"testdata\\noentry\\app.so"}}),
    [](const testing::TestParamInfo<StartFailure>& info) { return std::string(info.param.name); });

TEST_F(EngineTest, StartsFromRelativePathsAndRunsTheRegistrantThenMainOnce) {
  // Baselines are read first, because the counters are globals of the library and can keep values
  // from earlier tests in this process.
  const int mains = counters_.get("TestAppMainRuns");
  const int registrants = counters_.get("TestAppRegistrantRuns");
  EXPECT_NE(TovelaViewGetHwnd(TovelaViewControllerGetView(controller_)), nullptr);
  ASSERT_TRUE(pumpUntil([&] { return counters_.get("TestAppMainRuns") > mains; }));
  // A short extra pump that would catch a second, unwanted run of main.
  pumpFor(50ms);
  EXPECT_EQ(counters_.get("TestAppMainRuns"), mains + 1);
  EXPECT_EQ(counters_.get("TestAppRegistrantRuns"), registrants + 1);
}

TEST_F(EngineTest, NextFrameCallbackRunsOnceAfterAForcedRedraw) {
  int calls = 0;
  // A lambda without captures converts to the plain function pointer that the C interface takes.
  TovelaEngineSetNextFrameCallback(
      engine_, [](void* count) { ++*static_cast<int*>(count); }, &calls);
  TovelaViewControllerForceRedraw(controller_);
  ASSERT_TRUE(pumpUntil([&] { return calls > 0; }));
  // This second redraw comes after the first callback has fired, so a count of 1 shows the
  // callback is used only once.
  TovelaViewControllerForceRedraw(controller_);
  pumpFor(100ms);
  EXPECT_EQ(calls, 1);
}

TEST_F(EngineTest, RegistrarsAreKeptByName) {
  TovelaRegistrarRef a = TovelaEngineGetRegistrarForPlugin(engine_, "auth");
  // The same name gives back the same registrar, and another name gives a different one.
  EXPECT_EQ(TovelaEngineGetRegistrarForPlugin(engine_, "auth"), a);
  EXPECT_NE(TovelaEngineGetRegistrarForPlugin(engine_, "database"), a);
  EXPECT_NE(TovelaRegistrarGetMessenger(a), nullptr);
}

Value everyKind() {
  using namespace tovela::codec;
  // The int is -(2^53 + 1), which no double can hold, so a round trip through doubles would change
  // it. The text is multi-byte UTF-8.
  return Map{{"null", Value()},
             {"bool", true},
             {"int", int64_t{-9007199254740993}},
             {"double", 2.5},
             {"text", "\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85 a@b.com"},
             {"bytes", Bytes{0, 255, 7}},
             {"list", List{1, "x", List{}}},
             {"map", Map{{"k", Map{}}}},
             {"timestamp", Timestamp{1765843200, 0}}};
}

TEST_F(EngineTest, ChannelMessagesRoundTripEveryValueKindInBothDirections) {
  const std::vector<uint8_t> bytes = tovela::codec::encode(everyKind());

  // "app.echo" answers with the bytes it was sent.
  AppReply reply = sendToApp("app.echo", bytes);
  ASSERT_TRUE(reply.hasReply);
  EXPECT_EQ(tovela::codec::decode(reply.bytes), everyKind());

  // The app forwards to "native.echo", which answers from a worker thread.
  sendToApp("app.forward", bytes);
  // The report's first character is the status digit of the reply the app got; the rest is that
  // reply's payload.
  const std::string report = waitForReport();
  ASSERT_FALSE(report.empty());
  // Adding to '0' gives the right character only while the status is a single digit.
  EXPECT_EQ(report[0], '0' + TOVELA_REPLY_OK);
  const std::vector<uint8_t> echoed(report.begin() + 1, report.end());
  EXPECT_EQ(tovela::codec::decode(echoed), everyKind());
}

TEST_F(EngineTest, ChannelsWithoutHandlerAnswerNoHandler) {
  // The app has no handler for "app.unknown", so the answer carries no reply.
  AppReply reply = sendToApp("app.unknown", {1, 2});
  EXPECT_FALSE(reply.hasReply);

  // With this payload the forwarded message finds no native handler, so the report is only the
  // status digit.
  sendToApp("app.forward", {'!'});
  EXPECT_EQ(waitForReport(), std::string(1, '0' + TOVELA_REPLY_NO_HANDLER));

  // A null handler removes the one installed in SetUp, so the forward that succeeded before now
  // gets no handler.
  TovelaMessengerSetHandler(messenger_, "native.echo", nullptr, nullptr);
  sendToApp("app.forward", {'x'});
  EXPECT_EQ(waitForReport(), std::string(1, '0' + TOVELA_REPLY_NO_HANDLER));
}

TEST_F(EngineTest, TasksAndTimersRunOnTheUiThreadInDueOrder) {
  sendToApp("app.timers", {});
  // The report is searched for markers, and their positions are compared, so it is taken to list
  // events in the order they ran.
  const std::string report = waitForReport();
  // The task may run before or after the first timer; the timers keep their due order.
  EXPECT_NE(report.find("task:ui"), std::string::npos) << report;
  const size_t first = report.find("timer10:ui"), second = report.find("timer30:ui");
  ASSERT_NE(first, std::string::npos) << report;
  ASSERT_NE(second, std::string::npos) << report;
  EXPECT_LT(first, second) << report;
}

// The numbers of one half of a caret report, in order.
std::vector<float> numbersOf(const std::string& text) {
  // Reads whitespace-separated floats until the first one that fails to parse.
  std::vector<float> numbers;
  std::istringstream in(text);
  for (float x; in >> x;) numbers.push_back(x);
  return numbers;
}

TEST_F(EngineTest, CaretsInAJoinedPersianWordStandWhereTheWholeWordsLettersMeet) {
  const std::string word = "\xd8\xae\xd8\xa7\xd9\x86\xd9\x88\xd8\xa7\xd8\xaf\xd9\x87";  // خانواده
  const AppReply reply = sendToApp("app.carets", std::vector<uint8_t>(word.begin(), word.end()));
  const std::string report(reply.bytes.begin(), reply.bytes.end());
  // The report has the form "carets|prefix widths", and the two halves are split at the bar.
  const size_t bar = report.find('|');
  ASSERT_NE(bar, std::string::npos) << report;
  const std::vector<float> carets = numbersOf(report.substr(0, bar));
  const std::vector<float> prefixes = numbersOf(report.substr(bar + 1));
  ASSERT_EQ(carets.size(), 8u) << report;
  ASSERT_EQ(prefixes.size(), 8u) << report;
  // A positive width for the longest prefix shows that the font really produced glyphs for the
  // word.
  ASSERT_GT(prefixes.back(), 0) << "the font shapes the word";

  EXPECT_EQ(carets.front(), 0) << report;
  // The longest prefix is the whole word, so the last caret must match its width.
  EXPECT_NEAR(carets.back(), prefixes.back(), 0.01) << report;
  int joinedElsewhere = 0;
  for (size_t i = 1; i < carets.size(); ++i) {
    EXPECT_GT(carets[i], carets[i - 1]) << "each letter moves the caret leftwards: " << report;
    // Only inner carets are counted, since both ends are pinned by the checks above. An inner
    // caret is counted when it differs from its own prefix's width by at least half a pixel.
    if (i < carets.size() - 1 && std::abs(carets[i] - prefixes[i]) >= 0.5f) ++joinedElsewhere;
  }
  // A prefix ends its last letter in its final form, not the joined form it has in the word:
  // why carets come from the whole word's shaping.
  EXPECT_GT(joinedElsewhere, 0) << report;
}

// A window of the test's own, shown off screen (so that no other window covers it), that
// calls `onPaint` for each paint.
class PaintProbe {
 public:
  PaintProbe() {
    // A second probe in the same process fails to re-register the class, but creation by class
    // name still works.
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &PaintProbe::windowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"TovelaEngineTestPaintProbe";
    RegisterClassW(&windowClass);
    // At -50, -50 and only 10 px wide, the window lies wholly off screen. It takes no activation
    // and gets no taskbar button.
    window_ = CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, windowClass.lpszClassName, L"",
                              WS_POPUP | WS_VISIBLE, -50, -50, 10, 10, nullptr, nullptr,
                              windowClass.hInstance, nullptr);
    // The pointer is set only after creation, so messages sent during CreateWindowExW see null
    // user data, hence the `self` check.
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~PaintProbe() { DestroyWindow(window_); }
  // Asks for a paint, which ranks below posted messages and input, above timers.
  void askForPaint() { RedrawWindow(window_, nullptr, nullptr, RDW_INTERNALPAINT); }

  // Called from `windowProc` while `pumpUntil` dispatches messages.
  std::function<void()> onPaint;

 private:
  static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* self = reinterpret_cast<PaintProbe*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_PAINT && self) {
      PAINTSTRUCT paint;
      // BeginPaint and EndPaint validate the window; without them WM_PAINT would be sent again and
      // again.
      BeginPaint(window, &paint);
      EndPaint(window, &paint);
      if (self->onPaint) self->onPaint();
      return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }
  HWND window_ = nullptr;
};

// As the frames of an animation do when each takes longer than the frame interval.
TEST_F(EngineTest, TimersThatAreAlwaysDueLeaveRoomForPaintingAndInput) {
  // The probe exists before the chain starts, so its paint has to compete with the chain's timers.
  PaintProbe probe;
  const int before = counters_.get("TestAppChainRuns");
  sendToApp("app.chain", {});  // 200 timers, each started due by the one before
  int chainRunsAtPaint = -1;
  // Set after `sendToApp` returns. It records how many links had run when the paint was handled.
  probe.onPaint = [&] { chainRunsAtPaint = counters_.get("TestAppChainRuns") - before; };
  probe.askForPaint();
  ASSERT_TRUE(pumpUntil([&] { return chainRunsAtPaint >= 0; }));
  // Fewer than 200 means the paint ran between timer runs rather than after all of them.
  EXPECT_LT(chainRunsAtPaint, 200) << "the paint waited for the whole chain";
}

TEST_F(EngineTest, ReleasingTheControllerStopsEverything) {
  int registrarShutdowns = 0;
  TovelaRegistrarSetShutdownCallback(
      TovelaEngineGetRegistrarForPlugin(engine_, "test"),
      [](void* count) { ++*static_cast<int*>(count); }, &registrarShutdowns);
  const int shutdowns = counters_.get("TestAppShutdowns");
  const int lateTimers = counters_.get("TestAppLateTimerRuns");
  const int callsAfter = counters_.get("TestAppCallsAfterShutdown");
  int frameCallbacks = 0;

  sendToApp("app.forward", {'?'});  // the plug-in holds this message's reply
  // Waits until "native.hold" has stored the reply, so a reply is still pending when the
  // controller goes.
  ASSERT_TRUE(pumpUntil([&] { return native_.held != nullptr; }));
  // The app's 1 s timer, started last: only its start's reply is served before the
  // controller goes, which takes far less than the timer's delay even on a loaded machine.
  sendToApp("app.later", {});
  // The frame callback is set and a redraw is forced just before the destroy, so a zero count
  // shows that no frame is presented afterwards.
  TovelaEngineSetNextFrameCallback(
      engine_, [](void* count) { ++*static_cast<int*>(count); }, &frameCallbacks);
  TovelaViewControllerForceRedraw(controller_);
  // The counts below are read right after this call, so the shutdown callbacks must have run
  // within it.
  TovelaViewControllerDestroy(controller_);
  controller_ = nullptr;

  EXPECT_EQ(counters_.get("TestAppShutdowns"), shutdowns + 1);
  EXPECT_EQ(registrarShutdowns, 1);
  // Late calls from plug-in workers are dropped.
  std::thread([&] {
    // Sent from a worker thread, as a late plug-in would. Both calls must be dropped, and the send
    // is expected to report 0.
    TovelaMessengerSendReply(native_.held, nullptr, 0);
    EXPECT_EQ(TovelaMessengerSend(messenger_, "app.echo", nullptr, 0), 0);
  }).join();
  pumpFor(1500ms);  // past the timer's due time
  EXPECT_EQ(counters_.get("TestAppLateTimerRuns"), lateTimers);
  EXPECT_EQ(counters_.get("TestAppCallsAfterShutdown"), callsAfter);
  EXPECT_EQ(frameCallbacks, 0);
}

std::string readWhole(const std::wstring& file) {
  // A missing file gives an empty string.
  std::ifstream in{std::filesystem::path(file)};
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

TEST(EngineTestSwitch, WritesTheVisibleTextsAndControlsAfterAFrameAndKeepsTheirHistory) {
  wchar_t folder[MAX_PATH];
  // GetTempPathW returns the folder with a trailing backslash, so the file name is appended
  // directly.
  GetTempPathW(MAX_PATH, folder);
  const std::wstring file = std::wstring(folder) + L"tovela-engine-semantics.jsonl";
  // Removes the previous run's output, so stale content cannot pass the checks below.
  DeleteFileW(file.c_str());
  {
    std::ofstream stale{std::filesystem::path(file + L".history")};
    // The test later expects the history to start at frame 1, so this stale line must not survive
    // the new run.
    stale << "{\"frame\":7,\"entries\":[]}\n";  // an earlier run's
  }
  // Set only around creation, so controllers created later in this process do not write the file.
  SetEnvironmentVariableW(L"TOVELA_ENGINE_SEMANTICS_FILE", file.c_str());
  TovelaViewControllerRef controller = createController();
  SetEnvironmentVariableW(L"TOVELA_ENGINE_SEMANTICS_FILE", nullptr);
  TovelaEngineRef engine = TovelaViewControllerGetEngine(controller);
  ASSERT_NE(engine, nullptr);
  // Two frames with the same entries.
  for (int frame = 0; frame < 2; ++frame) {
    bool presented = false;
    TovelaEngineSetNextFrameCallback(
        engine, [](void* flag) { *static_cast<bool*>(flag) = true; }, &presented);
    TovelaViewControllerForceRedraw(controller);
    ASSERT_TRUE(pumpUntil([&] { return presented; }));
  }
  // The files are read only after the controller is destroyed.
  TovelaViewControllerDestroy(controller);

  const std::string button =
      "{\"role\":\"button\",\"label\":\"Press\",\"x\":10,\"y\":10,\"width\":100,"
      "\"height\":50,\"enabled\":true,\"focused\":false}";
  const std::string text = readWhole(file);
  EXPECT_NE(text.find("\"width\":320,\"height\":240"), std::string::npos) << text;
  EXPECT_NE(text.find(button), std::string::npos) << text;
  EXPECT_NE(text.find("{\"role\":\"text\",\"label\":\"Hello\",\"x\":10,"), std::string::npos)
      << text;
  // The history holds the first frame only: the second showed nothing new.
  const std::string history = readWhole(file + L".history");
  // `rfind` from position 0 is a starts-with check.
  EXPECT_EQ(history.rfind("{\"frame\":1,\"entries\":[" + button + ",", 0), 0u) << history;
  // The only newline is the last character, so the history holds exactly one line.
  EXPECT_EQ(history.find('\n'), history.size() - 1) << history;
}

TEST(EngineDpi, MonitorDpiIsNinetySixAtOneHundredPercent) {
  HMONITOR monitor = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  // A null monitor also gives 96. The test assumes the primary monitor is at 100% scaling.
  EXPECT_EQ(TovelaEngineGetDpiForMonitor(monitor), 96u);
  EXPECT_EQ(TovelaEngineGetDpiForMonitor(nullptr), 96u);
}

}  // namespace
