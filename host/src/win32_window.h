// Win32Window: the base of the host's top-level windows.
//
// It registers the host's window class once per process, creates the window hidden
// and scaled for the DPI of the monitor nearest its origin, gives the title bar the
// user's light or dark theme, and routes every message of the window (from
// WM_NCCREATE on, which itself is not routed) to the virtual HandleMessage. A
// derived class joins creation and destruction through OnWindowCreated and
// OnWindowDestroying.
//
// Ownership: the object owns its window and destroys it in TearDown or with the
// object. The content window (EmbedContent) is only referred to, never destroyed.
// The window class is unregistered when the last Win32Window object goes.
//
// Thread: everything runs on the thread that creates the window and runs its
// message loop; the process-wide state below has no locks.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace tovela::host {

// The system calls that tests replace. The defaults are the engine's per-monitor
// DPI query and the desktop window manager's DwmSetWindowAttribute.
struct WindowSystemCalls {
  UINT (*dpiForMonitor)(HMONITOR monitor);
  HRESULT(WINAPI* setWindowAttribute)(HWND window, DWORD attribute, LPCVOID value, DWORD size);
};

// The calls in force for every window of the process.
WindowSystemCalls& ActiveWindowSystemCalls();

// The number of live Win32Window objects, of any derived class.
std::int32_t ActiveWindowCount();

// Whether the host's window class is registered: made on first use, never freed.
class WindowClassRegistry {
 public:
  static WindowClassRegistry& Instance();

  // Registers the class unless this registry already did; returns its name.
  const wchar_t* EnsureRegistered();
  // Unregisters the class (whatever the system answers) and forgets it.
  void Unregister();
  bool IsRegistered() const { return registered_; }

  static const wchar_t* ClassName();

 private:
  WindowClassRegistry() = default;
  bool registered_ = false;
};

class Win32Window {
 public:
  // In pixels at 96 DPI.
  struct Point {
    std::int32_t x;
    std::int32_t y;
  };
  struct Size {
    std::int32_t width;
    std::int32_t height;
  };

  Win32Window();
  virtual ~Win32Window();
  Win32Window(const Win32Window&) = delete;
  Win32Window& operator=(const Win32Window&) = delete;

  // Creates the window, hidden; a window the object had before is torn down first.
  // True when the window exists and OnWindowCreated accepted it.
  bool OpenWindow(const std::wstring& title, const Point& origin, const Size& size);

  // Runs OnWindowDestroying, destroys the window if there is one, and unregisters
  // the window class when no Win32Window object is left.
  void TearDown();

  // The client rectangle of the window.
  RECT ClientArea() const;

  // Makes `content` a child of the window that fills its client area and has the
  // keyboard focus.
  void EmbedContent(HWND content);

  // When set, the window's destruction posts the quit message.
  void SetQuitWhenClosed(bool quitWhenClosed);

  // Shows the window; true when it was visible before.
  bool Reveal();

  HWND WindowHandle() const { return window_; }

 protected:
  // Every message after WM_NCCREATE. Unhandled messages take DefWindowProcW.
  virtual LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  // Runs once the window exists; false fails OpenWindow. The base accepts.
  virtual bool OnWindowCreated();
  // Runs at the start of every TearDown, with or without a window.
  virtual void OnWindowDestroying();

 private:
  friend LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  bool quitWhenClosed_ = false;
  HWND window_ = nullptr;
  HWND content_ = nullptr;
};

// The window procedure of the host's window class.
LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Gives the window's title bar the dark or light form of the user's app theme; leaves
// it as it is when the theme setting cannot be read.
void ApplySystemTheme(HWND window);

}  // namespace tovela::host
