// ViewWindow: the engine's view, a child window that fills what the host gives it.
// It turns Win32 input into the app interface's events (in logical pixels), keeps
// the DPI, shows the last painted frame on WM_PAINT and never erases its background
// (so presenting does not flicker). It starts as a child of a hidden parking window
// of its own until the host re-parents it. UI thread.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "tovela_app_interface.h"

namespace tovela::engine {

class ViewDelegate {
 public:
  virtual ~ViewDelegate() = default;
  virtual void viewResized(int width, int height) = 0;
  virtual void viewDpiChanged(UINT dpi) = 0;
  // Copies `area` of the frame to `dc`.
  virtual void viewPaint(HDC dc, const RECT& area) = 0;
  virtual void viewPointer(const TovelaPointerEvent& event) = 0;
  virtual void viewKey(const TovelaKeyEvent& event) = 0;
  virtual void viewText(const std::string& utf8) = 0;
  virtual void viewFocus(bool focused) = 0;
};

class ViewWindow {
 public:
  ViewWindow(ViewDelegate& delegate, int width, int height);
  ~ViewWindow();
  ViewWindow(const ViewWindow&) = delete;
  ViewWindow& operator=(const ViewWindow&) = delete;

  HWND hwnd() const { return hwnd_; }
  bool valid() const { return hwnd_ != nullptr; }
  UINT dpi() const { return dpi_; }
  float scale() const { return static_cast<float>(dpi_) / 96.0f; }
  int width() const { return width_; }
  int height() const { return height_; }

  void setCursor(int cursor);
  // Takes a new DPI (from the top-level window's WM_DPICHANGED) and tells the delegate.
  void setDpi(UINT dpi);
  // Copies these areas of the frame to the screen now.
  void presentNow(const std::vector<RECT>& areas);

 private:
  static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);
  void pointer(TovelaPointerPhase phase, LPARAM lparam, WPARAM wparam, int button);
  void wheel(WPARAM wparam, LPARAM lparam, bool horizontal);
  void key(bool down, WPARAM wparam, LPARAM lparam);
  void character(wchar_t unit);

  ViewDelegate& delegate_;
  HWND parking_ = nullptr;
  HWND hwnd_ = nullptr;
  UINT dpi_ = 96;
  int width_ = 0;
  int height_ = 0;
  int cursor_ = TOVELA_CURSOR_ARROW;
  int buttons_ = 0;
  bool tracking_ = false;
  wchar_t highSurrogate_ = 0;
};

// The DPI of the window's monitor (96 when it cannot be told).
UINT dpiForWindow(HWND hwnd);

}  // namespace tovela::engine
