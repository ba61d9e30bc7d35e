// Helpers of the window tests: a window that records what reaches it, the message
// queue, the replaceable system calls and the creation arguments of windows.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "win32_window.h"

namespace tovela::host::testing_support {

// A Win32Window that records the messages its handler gets and the hooks that ran.
class RecordingWindow : public Win32Window {
 public:
  enum class Creation { kAccept, kRefuse };
  explicit RecordingWindow(Creation creation = Creation::kAccept) : creation_(creation) {}

  std::vector<UINT> messages;
  int createdHooks = 0;
  int destroyingHooks = 0;

 protected:
  LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override {
    messages.push_back(message);
    return Win32Window::HandleMessage(window, message, wparam, lparam);
  }
  bool OnWindowCreated() override {
    ++createdHooks;
    return creation_ == Creation::kAccept;
  }
  void OnWindowDestroying() override { ++destroyingHooks; }

 private:
  Creation creation_;
};

// Removes every queued message of this thread, dispatching all but WM_QUIT; returns
// how many WM_QUIT messages were queued. Bounded so a flood cannot hang the test.
inline int DrainMessagesCountingQuits() {
  int quits = 0;
  MSG message;
  for (int round = 0; round < 10000 && ::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE);
       ++round) {
    if (message.message == WM_QUIT) {
      ++quits;
      continue;
    }
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  return quits;
}

// Puts back the system calls in force when it was made.
class ScopedSystemCalls {
 public:
  ScopedSystemCalls() : saved_(ActiveWindowSystemCalls()) {}
  ~ScopedSystemCalls() { ActiveWindowSystemCalls() = saved_; }

 private:
  WindowSystemCalls saved_;
};

// Records the arguments of every window of the host's class created while it lives.
class CreationRecorder {
 public:
  struct Created {
    int x, y, width, height;
    LONG style;
  };

  CreationRecorder() {
    current_ = this;
    hook_ = ::SetWindowsHookExW(WH_CBT, &CreationRecorder::Hook, nullptr, ::GetCurrentThreadId());
  }
  ~CreationRecorder() {
    ::UnhookWindowsHookEx(hook_);
    current_ = nullptr;
  }
  const std::vector<Created>& created() const { return created_; }

 private:
  static LRESULT CALLBACK Hook(int code, WPARAM wparam, LPARAM lparam) {
    if (code == HCBT_CREATEWND && current_ != nullptr) {
      const CREATESTRUCTW* create = reinterpret_cast<CBT_CREATEWNDW*>(lparam)->lpcs;
      if (!IS_INTRESOURCE(create->lpszClass) &&
          std::wstring(create->lpszClass) == WindowClassRegistry::ClassName()) {
        current_->created_.push_back({create->x, create->y, create->cx, create->cy, create->style});
      }
    }
    return ::CallNextHookEx(nullptr, code, wparam, lparam);
  }

  static inline CreationRecorder* current_ = nullptr;
  HHOOK hook_ = nullptr;
  std::vector<Created> created_;
};

inline bool ClassRegisteredWithSystem() {
  WNDCLASSW windowClass;
  return ::GetClassInfoW(::GetModuleHandleW(nullptr), WindowClassRegistry::ClassName(),
                         &windowClass) != FALSE;
}

inline RECT WindowRectangle(HWND window) {
  RECT rectangle{};
  ::GetWindowRect(window, &rectangle);
  return rectangle;
}

inline RECT ClientRectangle(HWND window) {
  RECT rectangle{};
  ::GetClientRect(window, &rectangle);
  return rectangle;
}

constexpr Win32Window::Point kOrigin{10, 10};
constexpr Win32Window::Size kSize{1280, 720};

}  // namespace tovela::host::testing_support
