/*
 * Exercises the host's Win32 window through RecordingWindow and the other testing_support helpers,
 * with each test opening real windows on the test thread. Two of the window's system calls, the
 * monitor DPI query and the window attribute setter, are swapped through ActiveWindowSystemCalls
 * for recorders defined here, and ScopedSystemCalls restores the previous ones when it goes out of
 * scope. The tests cover the scaled creation rectangle and the window class staying registered
 * while window objects live. They also cover the quit posted on destruction, which messages reach
 * the handler, the embedded content's size and focus, and the title bar theme read from the user's
 * registry value.
 */
#include "win32_window.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "window_test_support.h"

namespace tovela::host {
namespace {

using testing_support::ClassRegisteredWithSystem;
using testing_support::ClientRectangle;
using testing_support::CreationRecorder;
using testing_support::DrainMessagesCountingQuits;
using testing_support::kOrigin;
using testing_support::kSize;
using testing_support::RecordingWindow;
using testing_support::ScopedSystemCalls;
using testing_support::WindowRectangle;

// --- DPI scaling --------------------------------------------------------------------

UINT dpiAnswer = 96;
// Every monitor the window asked about, in order; each DPI test clears it before opening its
// window.
std::vector<HMONITOR> dpiQueries;

// Stands in for the DPI query: records the monitor it is asked about and answers dpiAnswer.
UINT RecordingDpiQuery(HMONITOR monitor) {
  dpiQueries.push_back(monitor);
  return dpiAnswer;
}

// The expected creation rectangle for one DPI, in that DPI's pixels.
struct DpiCase {
  UINT dpi;
  int x, y, width, height;
};

class Win32WindowDpiTest : public testing::TestWithParam<DpiCase> {};

TEST_P(Win32WindowDpiTest, ScalesOriginAndSizeByMonitorDpiTruncating) {
  // Declared first, so it is destroyed last and puts the original calls back only after the window
  // is gone.
  ScopedSystemCalls restore;
  ActiveWindowSystemCalls().dpiForMonitor = RecordingDpiQuery;
  dpiAnswer = GetParam().dpi;
  dpiQueries.clear();

  CreationRecorder recorder;
  RecordingWindow window;
  ASSERT_TRUE(window.OpenWindow(L"scaled", kOrigin, kSize));

  // Exactly one query, for the monitor nearest the point (10, 10); that monitor's DPI scales all
  // four values.
  ASSERT_EQ(dpiQueries.size(), 1u);
  EXPECT_EQ(dpiQueries[0], ::MonitorFromPoint(POINT{10, 10}, MONITOR_DEFAULTTONEAREST));
  ASSERT_EQ(recorder.created().size(), 1u);
  const auto& created = recorder.created()[0];
  EXPECT_EQ(created.x, GetParam().x);
  EXPECT_EQ(created.y, GetParam().y);
  EXPECT_EQ(created.width, GetParam().width);
  EXPECT_EQ(created.height, GetParam().height);
  // Created hidden, as an ordinary overlapped window.
  EXPECT_EQ(created.style & WS_VISIBLE, 0);
  EXPECT_EQ(created.style & WS_OVERLAPPEDWINDOW, WS_OVERLAPPEDWINDOW);
  EXPECT_FALSE(::IsWindowVisible(window.WindowHandle()));
}

// Each value is the 96-DPI value times dpi / 96, truncated. At 144, 10 becomes 15 and 1280 becomes
// 1920; at 168, 10 × 1.75 = 17.5 becomes 17 and 720 × 1.75 = 1260.
INSTANTIATE_TEST_SUITE_P(Dpis, Win32WindowDpiTest,
                         testing::Values(DpiCase{96, 10, 10, 1280, 720},
                                         DpiCase{120, 12, 12, 1600, 900},
                                         DpiCase{144, 15, 15, 1920, 1080},
                                         DpiCase{168, 17, 17, 2240, 1260}),
                         [](const testing::TestParamInfo<DpiCase>& info) {
                           return "Dpi" + std::to_string(info.param.dpi);
                         });

// --- Window class and object lifetime ------------------------------------------------

TEST(Win32WindowClassTest, IsRegisteredWhileAnObjectLivesAndAgainForALaterWindow) {
  // Starts with no live window objects; an object left over from another test would keep the class
  // registered and hide the unregistering.
  ASSERT_EQ(ActiveWindowCount(), 0);
  {
    RecordingWindow window;
    // The count rises as soon as the object is built, before OpenWindow creates any window.
    EXPECT_EQ(ActiveWindowCount(), 1);
    ASSERT_TRUE(window.OpenWindow(L"one", kOrigin, kSize));
    EXPECT_TRUE(WindowClassRegistry::Instance().IsRegistered());
    EXPECT_TRUE(ClassRegisteredWithSystem());
  }
  EXPECT_EQ(ActiveWindowCount(), 0);
  // Both the registry's flag and the system's registration go when the last object is destroyed.
  EXPECT_FALSE(WindowClassRegistry::Instance().IsRegistered());
  EXPECT_FALSE(ClassRegisteredWithSystem());

  // A later object registers the class again, so registration is not a once-per-process event.
  RecordingWindow later;
  EXPECT_TRUE(later.OpenWindow(L"later", kOrigin, kSize));
  EXPECT_TRUE(ClassRegisteredWithSystem());
}

TEST(Win32WindowClassTest, StaysRegisteredUntilTheLastOfTwoObjectsGoes) {
  auto first = std::make_unique<RecordingWindow>();
  auto second = std::make_unique<RecordingWindow>();
  ASSERT_TRUE(first->OpenWindow(L"first", kOrigin, kSize));
  ASSERT_TRUE(second->OpenWindow(L"second", kOrigin, kSize));
  EXPECT_EQ(ActiveWindowCount(), 2);

  // With one object left, the class must stay registered and the other object's window must stay
  // untouched.
  first.reset();
  EXPECT_EQ(ActiveWindowCount(), 1);
  EXPECT_TRUE(ClassRegisteredWithSystem());
  EXPECT_TRUE(::IsWindow(second->WindowHandle()));

  const HWND secondWindow = second->WindowHandle();
  second.reset();
  // Destroying the last object also destroys its window and unregisters the class.
  EXPECT_FALSE(::IsWindow(secondWindow));
  EXPECT_FALSE(ClassRegisteredWithSystem());
}

TEST(Win32WindowClassTest, SecondOpenWindowReplacesTheFirstWindowAndItsQuitFollows) {
  RecordingWindow window;
  window.SetQuitWhenClosed(true);
  ASSERT_TRUE(window.OpenWindow(L"first", kOrigin, kSize));
  const HWND first = window.WindowHandle();
  // Clears quit messages left from earlier, so the final count holds only what this test caused.
  DrainMessagesCountingQuits();
  const int destroyingBefore = window.destroyingHooks;

  // Opening again on the same object tears down the first window.
  ASSERT_TRUE(window.OpenWindow(L"second", kOrigin, kSize));

  EXPECT_FALSE(::IsWindow(first));
  EXPECT_TRUE(::IsWindow(window.WindowHandle()));
  EXPECT_NE(window.WindowHandle(), first);
  // The replacing TearDown and the first window's WM_DESTROY each run the hook once.
  EXPECT_EQ(window.destroyingHooks, destroyingBefore + 2);
  EXPECT_TRUE(ClassRegisteredWithSystem());
  EXPECT_EQ(window.createdHooks, 2);
  // Only the first window's destruction posts a quit, and only once.
  EXPECT_EQ(DrainMessagesCountingQuits(), 1);
  // Clearing the flag keeps the object's own destruction at the end of the test from posting
  // another quit into the thread's queue.
  window.SetQuitWhenClosed(false);
}

TEST(Win32WindowClassTest, RefusedCreationFailsOpenWindowAndLeavesTheWindowHidden) {
  RecordingWindow window(RecordingWindow::Creation::kRefuse);
  // With kRefuse a window is still created, so a handle exists, yet OpenWindow reports failure and
  // the window isn't shown.
  EXPECT_FALSE(window.OpenWindow(L"refused", kOrigin, kSize));
  ASSERT_NE(window.WindowHandle(), nullptr);
  EXPECT_FALSE(::IsWindowVisible(window.WindowHandle()));
}

// --- Closing -----------------------------------------------------------------------

class Win32WindowCloseTest : public testing::TestWithParam<bool> {};

TEST_P(Win32WindowCloseTest, DestroyPostsExactlyOneQuitOnlyWhenAsked) {
  const bool quitWhenClosed = GetParam();
  // Clears earlier quit messages, so the count after destruction belongs to this window alone.
  DrainMessagesCountingQuits();
  auto window = std::make_unique<RecordingWindow>();
  window->SetQuitWhenClosed(quitWhenClosed);
  ASSERT_TRUE(window->OpenWindow(L"closing", kOrigin, kSize));
  const int destroyingBefore = window->destroyingHooks;

  ::DestroyWindow(window->WindowHandle());

  // Destroying the window from outside clears the object's handle and runs the destroying hook
  // once.
  EXPECT_EQ(window->WindowHandle(), nullptr);
  EXPECT_EQ(window->destroyingHooks, destroyingBefore + 1);
  // testing::Bool covers both cases: one quit when quitWhenClosed is set, none otherwise.
  EXPECT_EQ(DrainMessagesCountingQuits(), quitWhenClosed ? 1 : 0);
  // The object's own TearDown finds no window and posts nothing more.
  window.reset();
  EXPECT_EQ(DrainMessagesCountingQuits(), 0);
  // With no object left, the class is unregistered.
  EXPECT_FALSE(ClassRegisteredWithSystem());
}

INSTANTIATE_TEST_SUITE_P(QuitWhenClosed, Win32WindowCloseTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("Set") : std::string("Clear");
                         });

// --- Message routing ----------------------------------------------------------------

// Logs every message that reaches a window procedure of the thread, before it does.
std::vector<CWPSTRUCT> deliveredMessages;
// With WH_CALLWNDPROC, this runs before the window procedure for each message sent to a window of
// the hooked thread.
LRESULT CALLBACK LogDelivered(int code, WPARAM wparam, LPARAM lparam) {
  if (code == HC_ACTION) deliveredMessages.push_back(*reinterpret_cast<CWPSTRUCT*>(lparam));
  return ::CallNextHookEx(nullptr, code, wparam, lparam);
}

TEST(Win32WindowMessagesTest, HandlerSeesNeitherNcCreateNorTheMessagesBeforeIt) {
  deliveredMessages.clear();
  // Hooks only the current thread, and is installed before OpenWindow so that every message sent
  // during creation is logged.
  HHOOK hook = ::SetWindowsHookExW(WH_CALLWNDPROC, LogDelivered, nullptr, ::GetCurrentThreadId());
  RecordingWindow window;
  ASSERT_TRUE(window.OpenWindow(L"routing", kOrigin, kSize));
  ::UnhookWindowsHookEx(hook);

  // What the system sent to this window, in order.
  std::vector<UINT> toWindow;
  for (const CWPSTRUCT& delivered : deliveredMessages) {
    if (delivered.hwnd == window.WindowHandle()) toWindow.push_back(delivered.message);
  }
  // Collects what the window received before WM_NCCREATE.
  std::vector<UINT> beforeNcCreate;
  for (UINT message : toWindow) {
    if (message == WM_NCCREATE) break;
    beforeNcCreate.push_back(message);
  }
  ASSERT_FALSE(window.messages.empty());
  // Neither WM_NCCREATE nor anything sent before it may reach the handler, while WM_CREATE reaches
  // it once.
  EXPECT_EQ(std::count(window.messages.begin(), window.messages.end(), WM_NCCREATE), 0);
  EXPECT_EQ(std::count(window.messages.begin(), window.messages.end(), WM_CREATE), 1);
  // The handler's log starts with what came after WM_NCCREATE.
  const size_t afterNcCreate = beforeNcCreate.size() + 1;
  ASSERT_GT(toWindow.size(), afterNcCreate);
  EXPECT_EQ(window.messages.front(), toWindow[afterNcCreate]) << testing::PrintToString(toWindow);
}

class Win32WindowContentTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(window_.OpenWindow(L"content", kOrigin, kSize));
    // A popup with no parent stands in for the content; only EmbedContent makes it a child.
    content_ = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr,
                                 ::GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(content_, nullptr);
  }
  // The content is destroyed in TearDown, before window_ is destroyed along with the fixture.
  void TearDown() override { ::DestroyWindow(content_); }

  RecordingWindow window_;
  HWND content_ = nullptr;
};

TEST_F(Win32WindowContentTest, EmbeddedContentIsAFocusedChildFillingTheClientArea) {
  window_.EmbedContent(content_);

  EXPECT_EQ(::GetAncestor(content_, GA_PARENT), window_.WindowHandle());
  const RECT client = ClientRectangle(window_.WindowHandle());
  const RECT content = ClientRectangle(content_);
  // Only right and bottom are compared, since a client rectangle always starts at 0, 0.
  EXPECT_EQ(content.right, client.right);
  EXPECT_EQ(content.bottom, client.bottom);
  EXPECT_EQ(::GetFocus(), content_);
}

TEST_F(Win32WindowContentTest, ContentFollowsTheClientAreaWhenTheWindowIsResized) {
  window_.EmbedContent(content_);
  ::SetWindowPos(window_.WindowHandle(), nullptr, 0, 0, 640, 480,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

  const RECT client = ClientRectangle(window_.WindowHandle());
  const RECT content = ClientRectangle(content_);
  // A window 640 pixels wide has a narrower client area because of its frame; the content must
  // follow the client area, not the window size.
  EXPECT_LT(client.right, 640);
  EXPECT_EQ(content.right, client.right);
  EXPECT_EQ(content.bottom, client.bottom);
}

TEST_F(Win32WindowContentTest, ActivationAndDeactivationBothFocusTheContent) {
  window_.EmbedContent(content_);
  // Focus is cleared before each message, so only the handler can have given it to the content;
  // both states must return 0.
  for (WPARAM state : {WPARAM{WA_INACTIVE}, WPARAM{WA_ACTIVE}}) {
    ::SetFocus(nullptr);
    ASSERT_NE(::GetFocus(), content_);
    EXPECT_EQ(::SendMessageW(window_.WindowHandle(), WM_ACTIVATE, state, 0), 0);
    EXPECT_EQ(::GetFocus(), content_) << "activation state " << state;
  }
}

TEST_F(Win32WindowContentTest, SizeAndActivateWithoutContentChangeNothing) {
  // Without embedded content, the handler must leave the unrelated STATIC window's size alone and
  // give focus to nothing.
  const RECT before = WindowRectangle(content_);
  ::SetFocus(nullptr);
  EXPECT_EQ(::SendMessageW(window_.WindowHandle(), WM_SIZE, SIZE_RESTORED, MAKELPARAM(300, 200)),
            0);
  EXPECT_EQ(::SendMessageW(window_.WindowHandle(), WM_ACTIVATE, WA_ACTIVE, 0), 0);
  const RECT after = WindowRectangle(content_);
  EXPECT_EQ(after.right - after.left, before.right - before.left);
  EXPECT_EQ(::GetFocus(), nullptr);
}

TEST_F(Win32WindowContentTest, DpiChangeMovesTheWindowToTheSuggestedRectangle) {
  RECT suggested{40, 50, 40 + 900, 50 + 600};
  // The suggested rectangle travels in lParam. The window must take it as given, with no scaling
  // of its own: origin 40, 50 and size 900 × 600.
  EXPECT_EQ(::SendMessageW(window_.WindowHandle(), WM_DPICHANGED, MAKEWPARAM(120, 120),
                           reinterpret_cast<LPARAM>(&suggested)),
            0);
  const RECT now = WindowRectangle(window_.WindowHandle());
  EXPECT_EQ(now.left, 40);
  EXPECT_EQ(now.top, 50);
  EXPECT_EQ(now.right - now.left, 900);
  EXPECT_EQ(now.bottom - now.top, 600);
}

TEST_F(Win32WindowContentTest, RevealTellsWhetherTheWindowWasVisible) {
  // Reveal returns whether the window was visible before the call: false on the first call, which
  // shows it, and true on the next.
  EXPECT_FALSE(window_.Reveal());
  EXPECT_TRUE(::IsWindowVisible(window_.WindowHandle()));
  EXPECT_TRUE(window_.Reveal());
}

// --- Theme --------------------------------------------------------------------------

constexpr wchar_t kPersonalizeKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr wchar_t kLightThemeValue[] = L"AppsUseLightTheme";

// Sets the user's theme value for the test and puts the old one back afterwards. The
// value is shared by every process of the Wine prefix, so the tests that change it take
// turns through a named mutex.
class ScopedThemeValue {
 public:
  // Tests in parallel processes share the mutex name and so take turns; the wait is bounded at 60
  // seconds. The old value's type, bytes and size are saved so the destructor can put it back.
  ScopedThemeValue() {
    turn_ = ::CreateMutexW(nullptr, FALSE, L"Local\\TovelaHostThemeTests");
    ::WaitForSingleObject(turn_, 60000);
    ::RegCreateKeyExW(HKEY_CURRENT_USER, kPersonalizeKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                      &key_, nullptr);
    DWORD size = sizeof(saved_);
    hadValue_ = ::RegQueryValueExW(key_, kLightThemeValue, nullptr, &savedType_, saved_, &size) ==
                ERROR_SUCCESS;
    savedSize_ = size;
  }
  ~ScopedThemeValue() {
    // Puts the saved value back, or deletes the value when there was none, and only then releases
    // the turn.
    if (hadValue_) {
      ::RegSetValueExW(key_, kLightThemeValue, 0, savedType_, saved_, savedSize_);
    } else {
      ::RegDeleteValueW(key_, kLightThemeValue);
    }
    ::RegCloseKey(key_);
    ::ReleaseMutex(turn_);
    ::CloseHandle(turn_);
  }
  // Writes the value as a REG_DWORD.
  void SetDword(DWORD value) {
    ::RegSetValueExW(key_, kLightThemeValue, 0, REG_DWORD, reinterpret_cast<BYTE*>(&value),
                     sizeof(value));
  }
  // Writes the text as REG_SZ, counting the terminating null in the byte size.
  void SetText(const wchar_t* text) {
    ::RegSetValueExW(key_, kLightThemeValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                     static_cast<DWORD>((wcslen(text) + 1) * sizeof(wchar_t)));
  }
  void Remove() { ::RegDeleteValueW(key_, kLightThemeValue); }

 private:
  HANDLE turn_ = nullptr;
  HKEY key_ = nullptr;
  bool hadValue_ = false;
  DWORD savedType_ = 0;
  BYTE saved_[256] = {};
  DWORD savedSize_ = 0;
};

// One recorded attribute call; value is the BOOL the window passed.
struct AttributeCall {
  HWND window;
  DWORD attribute;
  DWORD size;
  BOOL value;
};
std::vector<AttributeCall> attributeCalls;

// Stands in for the attribute setter: records every call and reports success without touching the
// window.
HRESULT WINAPI RecordingSetAttribute(HWND window, DWORD attribute, LPCVOID value, DWORD size) {
  attributeCalls.push_back({window, attribute, size, *static_cast<const BOOL*>(value)});
  return S_OK;
}

enum class ThemeSetting { kDword, kText, kAbsent };
struct ThemeCase {
  const char* name;
  ThemeSetting setting;
  DWORD value;
  std::optional<BOOL> darkTitleBar;  // none: the attribute is left alone
};

class ApplySystemThemeTest : public testing::TestWithParam<ThemeCase> {
 protected:
  // restore_ is built before SetUp runs, so it captures the previous calls before the recorder
  // replaces them.
  void SetUp() override {
    ActiveWindowSystemCalls().setWindowAttribute = RecordingSetAttribute;
    attributeCalls.clear();
  }
  void Apply(ScopedThemeValue& theme, const ThemeCase& themeCase) {
    switch (themeCase.setting) {
      case ThemeSetting::kDword:
        theme.SetDword(themeCase.value);
        break;
      case ThemeSetting::kText:
        // kText always writes the text "0", so the case shows that a text value leads to no
        // attribute call even when its text reads as zero.
        theme.SetText(L"0");
        break;
      case ThemeSetting::kAbsent:
        theme.Remove();
        break;
    }
  }
  ScopedSystemCalls restore_;
};

TEST_P(ApplySystemThemeTest, OpeningAWindowAppliesTheUsersTheme) {
  // The theme value is set before the window opens, because opening is when the window reads it.
  ScopedThemeValue theme;
  Apply(theme, GetParam());
  RecordingWindow window;
  ASSERT_TRUE(window.OpenWindow(L"theme", kOrigin, kSize));

  // For a text or missing value, the window must make no attribute call at all.
  if (!GetParam().darkTitleBar) {
    EXPECT_TRUE(attributeCalls.empty());
    return;
  }
  ASSERT_EQ(attributeCalls.size(), 1u);
  EXPECT_EQ(attributeCalls[0].window, window.WindowHandle());
  // Exactly one call per opening, with a BOOL-sized value: TRUE when the user's value is 0, FALSE
  // for 1 and for any other DWORD such as 7.
  EXPECT_EQ(attributeCalls[0].attribute, 20u);
  EXPECT_EQ(attributeCalls[0].size, sizeof(BOOL));
  EXPECT_EQ(attributeCalls[0].value, *GetParam().darkTitleBar);
}

// Names each instance after its case name.
INSTANTIATE_TEST_SUITE_P(
    Values, ApplySystemThemeTest,
    testing::Values(ThemeCase{"ZeroIsDark", ThemeSetting::kDword, 0, TRUE},
                    ThemeCase{"OneIsLight", ThemeSetting::kDword, 1, FALSE},
                    ThemeCase{"OtherDwordIsLight", ThemeSetting::kDword, 7, FALSE},
                    ThemeCase{"TextValueIsIgnored", ThemeSetting::kText, 0, std::nullopt},
                    ThemeCase{"MissingValueIsIgnored", ThemeSetting::kAbsent, 0, std::nullopt}),
    [](const testing::TestParamInfo<ThemeCase>& info) { return std::string(info.param.name); });

TEST(ApplySystemThemeChangeTest, ColourisationChangeReadsTheThemeAgain) {
  ScopedSystemCalls restore;
  ActiveWindowSystemCalls().setWindowAttribute = RecordingSetAttribute;
  attributeCalls.clear();
  ScopedThemeValue theme;
  theme.SetDword(1);
  RecordingWindow window;
  ASSERT_TRUE(window.OpenWindow(L"theme", kOrigin, kSize));

  // Opening with the value 1 recorded FALSE. After the value becomes 0, the colourisation message
  // must make the window read the registry again and record TRUE.
  theme.SetDword(0);
  EXPECT_EQ(::SendMessageW(window.WindowHandle(), WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0), 0);

  ASSERT_EQ(attributeCalls.size(), 2u);
  EXPECT_EQ(attributeCalls[0].value, FALSE);
  EXPECT_EQ(attributeCalls[1].value, TRUE);
}

}  // namespace
}  // namespace tovela::host
