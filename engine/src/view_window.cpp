/*
 * Runs the engine's view as a Win32 child window and turns its messages into the app interface's
 * events for a ViewDelegate. The constructor registers two window classes, makes a hidden parking
 * window and creates the view as its child, passing `this` so windowProc can find the object
 * through GWLP_USERDATA; handle() then dispatches each message. Pointer positions are divided by
 * scale() so the delegate sees logical pixels, while painting hands it physical rectangles and a
 * DC. Held buttons, leave tracking and a waiting high surrogate carry over between messages, so
 * the order in which they arrive matters.
 */
#include "view_window.h"

#include <windowsx.h>

#include <cstring>

#include "utf.h"

namespace tovela::engine {
namespace {

constexpr wchar_t kViewClass[] = L"TovelaEngineView";
constexpr wchar_t kParkingClass[] = L"TovelaEngineParking";
#ifndef WM_DPICHANGED_AFTERPARENT
// Provided for SDK headers that lack the message, so handle() can still list it.
constexpr UINT WM_DPICHANGED_AFTERPARENT = 0x02E3;
#endif

// Looks a user32 export up at run time, so the engine still loads on Windows versions without it;
// the result is null there. memcpy moves the FARPROC into the typed pointer without a cast between
// unrelated function pointer types.
template <typename Function>
Function user32Function(const char* name) {
  FARPROC address = GetProcAddress(GetModuleHandleW(L"user32.dll"), name);
  Function function = nullptr;
  std::memcpy(&function, &address, sizeof function);
  return function;
}

// GetClassInfoExW is checked first because RegisterClassExW fails for a name that already exists,
// as it does for every ViewWindow after the first. A failed registration is not reported:
// CreateWindowExW then fails and valid() is false.
void registerClass(const wchar_t* name, WNDPROC proc, HCURSOR cursor, UINT style) {
  WNDCLASSEXW existing{};
  existing.cbSize = sizeof existing;
  if (GetClassInfoExW(GetModuleHandleW(nullptr), name, &existing)) return;
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.style = style;
  windowClass.lpfnWndProc = proc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.hCursor = cursor;
  windowClass.lpszClassName = name;
  RegisterClassExW(&windowClass);
}

// GetKeyState gives the state as of the message being handled, not the live keyboard; the high bit
// set means down.
int modifiers() {
  int result = 0;
  if (GetKeyState(VK_SHIFT) & 0x8000) result |= TOVELA_MODIFIER_SHIFT;
  if (GetKeyState(VK_CONTROL) & 0x8000) result |= TOVELA_MODIFIER_CONTROL;
  if (GetKeyState(VK_MENU) & 0x8000) result |= TOVELA_MODIFIER_ALT;
  return result;
}

int buttonsOf(WPARAM wparam) {
  int buttons = 0;
  if (wparam & MK_LBUTTON) buttons |= TOVELA_BUTTON_PRIMARY;
  if (wparam & MK_RBUTTON) buttons |= TOVELA_BUTTON_SECONDARY;
  if (wparam & MK_MBUTTON) buttons |= TOVELA_BUTTON_MIDDLE;
  return buttons;
}

// Digits and letters pass through as their virtual-key codes, which equal the ASCII codes of
// '0'..'9' and 'A'..'Z', so a lowercase 'a' still gives 'A'; key() keeps the raw code in
// native_code.
int keyOf(WPARAM vk) {
  switch (vk) {
    case VK_BACK:
      return TOVELA_KEY_BACKSPACE;
    case VK_TAB:
      return TOVELA_KEY_TAB;
    case VK_RETURN:
      return TOVELA_KEY_ENTER;
    case VK_ESCAPE:
      return TOVELA_KEY_ESCAPE;
    case VK_SPACE:
      return TOVELA_KEY_SPACE;
    case VK_DELETE:
      return TOVELA_KEY_DELETE;
    case VK_LEFT:
      return TOVELA_KEY_LEFT;
    case VK_RIGHT:
      return TOVELA_KEY_RIGHT;
    case VK_UP:
      return TOVELA_KEY_UP;
    case VK_DOWN:
      return TOVELA_KEY_DOWN;
    case VK_HOME:
      return TOVELA_KEY_HOME;
    case VK_END:
      return TOVELA_KEY_END;
    case VK_PRIOR:
      return TOVELA_KEY_PAGE_UP;
    case VK_NEXT:
      return TOVELA_KEY_PAGE_DOWN;
    default:
      if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) return static_cast<int>(vk);
      return TOVELA_KEY_OTHER;
  }
}

}  // namespace

UINT dpiForWindow(HWND hwnd) {
  using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
  static const auto getDpiForWindow = user32Function<GetDpiForWindowFunction>("GetDpiForWindow");
  if (getDpiForWindow && hwnd) {
    const UINT dpi = getDpiForWindow(hwnd);
    if (dpi > 0) return dpi;
  }
  // Without GetDpiForWindow, without a window, or when it gives 0, the screen DC's horizontal DPI
  // is used, and 96 if that is not positive.
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

ViewWindow::ViewWindow(ViewDelegate& delegate, int width, int height) : delegate_(delegate) {
  // The parking window comes first because a WS_CHILD window needs a parent; it gets the raw size,
  // the view the clamped one.
  registerClass(kParkingClass, DefWindowProcW, nullptr, 0);
  // A DC of its own keeps its state between frames: handing out a shared one sets it up
  // afresh (under Wine that reads the X resource files) for every present.
  registerClass(kViewClass, &ViewWindow::windowProc, LoadCursorW(nullptr, IDC_ARROW),
                CS_DBLCLKS | CS_OWNDC);
  parking_ = CreateWindowExW(0, kParkingClass, L"", WS_POPUP, 0, 0, width, height, nullptr, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
  width_ = width > 0 ? width : 1;
  height_ = height > 0 ? height : 1;
  // `this` travels as lpCreateParams and is stored by windowProc at WM_NCCREATE, before any
  // message reaches handle().
  hwnd_ = CreateWindowExW(0, kViewClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, width_,
                          height_, parking_, nullptr, GetModuleHandleW(nullptr), this);
  if (hwnd_) dpi_ = dpiForWindow(hwnd_);
}

ViewWindow::~ViewWindow() {
  if (hwnd_) {
    // Detached first, so the messages DestroyWindow sends (capture change, focus loss,
    // WM_NCDESTROY) reach DefWindowProcW instead of the delegate of an object being destroyed.
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    if (GetCapture() == hwnd_) ReleaseCapture();
    DestroyWindow(hwnd_);
  }
  if (parking_) DestroyWindow(parking_);
}

void ViewWindow::setCursor(int cursor) {
  cursor_ = cursor;
  POINT point;
  if (GetCursorPos(&point) && WindowFromPoint(point) == hwnd_) {
    SendMessageW(hwnd_, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd_), MAKELPARAM(HTCLIENT, 0));
  }
}

void ViewWindow::setDpi(UINT dpi) {
  // Zero and an unchanged DPI are ignored, so the delegate hears only of real changes.
  if (dpi == 0 || dpi == dpi_) return;
  dpi_ = dpi;
  delegate_.viewDpiChanged(dpi);
}

// Paints outside WM_PAINT through the window's own DC (CS_OWNDC); it validates nothing, so a
// pending WM_PAINT still follows.
void ViewWindow::presentNow(const std::vector<RECT>& areas) {
  if (areas.empty()) return;
  HDC dc = GetDC(hwnd_);
  for (const RECT& area : areas) delegate_.viewPaint(dc, area);
  ReleaseDC(hwnd_, dc);
}

LRESULT CALLBACK ViewWindow::windowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  // WM_NCCREATE is the first message carrying the create parameters; messages before it find no
  // pointer and go to DefWindowProcW.
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<ViewWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (message == WM_NCDESTROY && self) {
    // Destroyed from outside (with a host window that went first).
    self->hwnd_ = nullptr;
    // Clearing hwnd_ makes the destructor skip DestroyWindow and valid() report false; this
    // message then falls through to DefWindowProcW.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
  }
  if (!self || !self->hwnd_) return DefWindowProcW(hwnd, message, wparam, lparam);
  return self->handle(message, wparam, lparam);
}

LRESULT ViewWindow::handle(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_ERASEBKGND:
      // Nonzero claims the background erased, so nothing is cleared before WM_PAINT copies the
      // frame.
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(hwnd_, &paint);
      delegate_.viewPaint(dc, paint.rcPaint);
      EndPaint(hwnd_, &paint);
      return 0;
    }
    case WM_SIZE: {
      // The client size in physical pixels. A zero size (a minimized host) is ignored, so width_
      // and height_ stay at least 1 and the delegate is told only of a change.
      const int width = LOWORD(lparam), height = HIWORD(lparam);
      if (width > 0 && height > 0 && (width != width_ || height != height_)) {
        width_ = width;
        height_ = height;
        delegate_.viewResized(width, height);
      }
      return 0;
    }
    case WM_DPICHANGED_AFTERPARENT:
    case WM_DPICHANGED: {
      setDpi(dpiForWindow(hwnd_));
      return 0;
    }
    case WM_SETCURSOR:
      if (LOWORD(lparam) == HTCLIENT) {
        const wchar_t* shape = cursor_ == TOVELA_CURSOR_IBEAM  ? IDC_IBEAM
                               : cursor_ == TOVELA_CURSOR_HAND ? IDC_HAND
                                                               : IDC_ARROW;
        SetCursor(LoadCursorW(nullptr, shape));
        return TRUE;
      }
      break;
    case WM_MOUSEMOVE:
      // TrackMouseEvent arms a single WM_MOUSELEAVE; tracking_ avoids re-arming on every move and
      // is cleared on leave so the next move arms it again.
      if (!tracking_) {
        TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, hwnd_, 0};
        tracking_ = TrackMouseEvent(&track) != FALSE;
      }
      pointer(TOVELA_POINTER_MOVE, lparam, wparam, 0);
      return 0;
    case WM_MOUSELEAVE: {
      tracking_ = false;
      TovelaPointerEvent event{};
      event.phase = TOVELA_POINTER_LEAVE;
      event.buttons = buttons_;
      event.modifiers = modifiers();
      delegate_.viewPointer(event);
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK: {
      const int button =
          (message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK)   ? TOVELA_BUTTON_PRIMARY
          : (message == WM_RBUTTONDOWN || message == WM_RBUTTONDBLCLK) ? TOVELA_BUTTON_SECONDARY
                                                                       : TOVELA_BUTTON_MIDDLE;
      if (GetFocus() != hwnd_) SetFocus(hwnd_);
      // buttons_ still holds the buttons from before this press (pointer() updates it), so only
      // the first button takes capture, and moves and the release outside the view still arrive.
      if (buttons_ == 0) SetCapture(hwnd_);
      // Double-click messages come only because the class has CS_DBLCLKS. The negated button tells
      // pointer() to set click_count 2: WM_LBUTTONDBLCLK passes -PRIMARY, giving button PRIMARY,
      // click_count 2.
      const bool doubleClick =
          message == WM_LBUTTONDBLCLK || message == WM_RBUTTONDBLCLK || message == WM_MBUTTONDBLCLK;
      pointer(TOVELA_POINTER_DOWN, lparam, wparam, doubleClick ? -button : button);
      return 0;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP: {
      const int button = message == WM_LBUTTONUP   ? TOVELA_BUTTON_PRIMARY
                         : message == WM_RBUTTONUP ? TOVELA_BUTTON_SECONDARY
                                                   : TOVELA_BUTTON_MIDDLE;
      pointer(TOVELA_POINTER_UP, lparam, wparam, button);
      // The up message's wparam no longer holds the released button, so buttons_ is 0 only when
      // the last one goes up: with left and right held, releasing left keeps the capture.
      if (buttons_ == 0 && GetCapture() == hwnd_) ReleaseCapture();
      return 0;
    }
    case WM_CAPTURECHANGED:
      // Capture lost or released: the held buttons are forgotten so the next press takes capture
      // again.
      buttons_ = 0;
      return 0;
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
      wheel(wparam, lparam, message == WM_MOUSEHWHEEL);
      return 0;
    case WM_GETDLGCODE:
      // In a dialog host this keeps Tab, arrows and Enter from being taken for dialog navigation.
      return DLGC_WANTALLKEYS | DLGC_WANTCHARS;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      key(true, wparam, lparam);
      // Let the system still see Alt combinations (Alt+F4, the window menu).
      if (message == WM_SYSKEYDOWN) break;
      return 0;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      key(false, wparam, lparam);
      if (message == WM_SYSKEYUP) break;
      return 0;
    case WM_CHAR:
      character(static_cast<wchar_t>(wparam));
      return 0;
    case WM_SETFOCUS:
      delegate_.viewFocus(true);
      return 0;
    case WM_KILLFOCUS:
      // A high surrogate held across a focus loss must not join a low one typed later.
      highSurrogate_ = 0;
      delegate_.viewFocus(false);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd_, message, wparam, lparam);
}

void ViewWindow::pointer(TovelaPointerPhase phase, LPARAM lparam, WPARAM wparam, int button) {
  TovelaPointerEvent event{};
  event.phase = phase;
  // Client coordinates are physical; at 144 DPI the scale is 1.5 and x 300 becomes 200.
  event.x = static_cast<float>(GET_X_LPARAM(lparam)) / scale();
  event.y = static_cast<float>(GET_Y_LPARAM(lparam)) / scale();
  event.click_count = button < 0 ? 2 : (phase == TOVELA_POINTER_DOWN ? 1 : 0);
  event.button = button < 0 ? -button : button;
  buttons_ = buttonsOf(wparam);
  event.buttons = buttons_;
  event.modifiers = modifiers();
  delegate_.viewPointer(event);
}

void ViewWindow::wheel(WPARAM wparam, LPARAM lparam, bool horizontal) {
  // Wheel messages carry screen coordinates, unlike the other mouse messages.
  POINT point{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};  // screen coordinates
  ScreenToClient(hwnd_, &point);
  UINT lines = 3;
  SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
  // One notch (120) scrolls `lines` lines of about 16 logical pixels each.
  const float notches = static_cast<float>(GET_WHEEL_DELTA_WPARAM(wparam)) / WHEEL_DELTA;
  // Example: two notches back (delta -240) with 3 lines gives -2 * 3 * 16 = -96 for scroll_dy.
  const float amount = notches * static_cast<float>(lines) * 16.0f;
  TovelaPointerEvent event{};
  event.phase = TOVELA_POINTER_WHEEL;
  event.x = static_cast<float>(point.x) / scale();
  event.y = static_cast<float>(point.y) / scale();
  // Wheel forward (positive) shows what is above: content moves down.
  if (horizontal) {
    event.scroll_dx = -amount;
  } else {
    event.scroll_dy = amount;
  }
  event.buttons = buttonsOf(GET_KEYSTATE_WPARAM(wparam));
  event.modifiers = modifiers();
  delegate_.viewPointer(event);
}

void ViewWindow::key(bool down, WPARAM wparam, LPARAM lparam) {
  TovelaKeyEvent event{};
  event.down = down ? 1 : 0;
  event.key = keyOf(wparam);
  event.native_code = static_cast<int32_t>(wparam);
  event.modifiers = modifiers();
  // Bit 30 of lparam is the key's previous state, set for auto-repeated downs; a release is never
  // a repeat.
  event.repeat = down && (lparam & (1 << 30)) ? 1 : 0;
  delegate_.viewKey(event);
}

void ViewWindow::character(wchar_t unit) {
  // A high surrogate waits for its low unit in the next WM_CHAR.
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    highSurrogate_ = unit;
    return;
  }
  std::wstring text;
  if (unit >= 0xDC00 && unit <= 0xDFFF) {
    if (!highSurrogate_) return;  // a lone low surrogate: nothing to type
    text = {highSurrogate_, unit};
  } else {
    // Control characters come as key events (backspace, enter, tab, escape, ctrl+letter).
    if (unit < 0x20 || unit == 0x7F) {
      highSurrogate_ = 0;
      return;
    }
    text = {unit};
  }
  // Any unit that follows a high surrogate clears it, so a high unit is never sent alone.
  highSurrogate_ = 0;
  delegate_.viewText(wideToUtf8(text));
}

}  // namespace tovela::engine
