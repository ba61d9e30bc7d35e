// A global WH_CALLWNDPROCRET hook, loaded by the system into every process of the
// desktop: in the watched process it counts each host window that is created and each
// that becomes visible, and keeps the creation arguments of the first.
#include <windows.h>

#include <cwchar>

#include "show_watch.h"

namespace {

ShowWatchBlock* Block() {
  static ShowWatchBlock* block = [] {
    HANDLE mapping = ::OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, kShowWatchMemoryName);
    if (mapping == nullptr) return static_cast<ShowWatchBlock*>(nullptr);
    return static_cast<ShowWatchBlock*>(
        ::MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(ShowWatchBlock)));
  }();
  return block;
}

bool IsHostWindow(HWND window) {
  wchar_t className[64] = {};
  ::GetClassNameW(window, className, 64);
  return std::wcscmp(className, L"TovelaHostWindow") == 0;
}

}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK
    ShowWatchHook(int code, WPARAM wparam, LPARAM lparam) {
  if (code == HC_ACTION) {
    const auto* call = reinterpret_cast<const CWPRETSTRUCT*>(lparam);
    // Every way of showing a window ends in a position change with SWP_SHOWWINDOW.
    const bool shown = call->message == WM_WINDOWPOSCHANGED &&
                       (reinterpret_cast<const WINDOWPOS*>(call->lParam)->flags & SWP_SHOWWINDOW);
    if (shown || call->message == WM_CREATE) {
      ShowWatchBlock* block = Block();
      if (block != nullptr && block->watchedProcessId == ::GetCurrentProcessId() &&
          IsHostWindow(call->hwnd)) {
        if (shown) {
          ::InterlockedIncrement(&block->shownHostWindows);
        } else if (::InterlockedIncrement(&block->createdHostWindows) == 1) {
          const auto* create = reinterpret_cast<const CREATESTRUCTW*>(call->lParam);
          block->createdX = create->x;
          block->createdY = create->y;
          block->createdWidth = create->cx;
          block->createdHeight = create->cy;
        }
      }
    }
  }
  return ::CallNextHookEx(nullptr, code, wparam, lparam);
}
