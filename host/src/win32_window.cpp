/*
 * Gives each Win32Window object a top-level window of one shared class and routes that window's
 * messages to the object. OpenWindow registers the class on first use, scales the window for its
 * monitor's DPI and passes the object pointer through CreateWindowExW. WindowProcedure stores that
 * pointer at WM_NCCREATE and forwards later messages to the virtual HandleMessage. TearDown runs
 * from WM_DESTROY, from a reopen and from the destructor, and unregisters the class once no window
 * object remains.
 */
#include "win32_window.h"

#include <dwmapi.h>

#include "tovela_embedding.h"

namespace tovela::host {
namespace {

constexpr wchar_t kWindowClassName[] = L"TovelaHostWindow";
constexpr int kWindowIconResource = 101;

// The desktop window manager's attribute for a dark title bar; older SDK headers
// lack the name.
constexpr DWORD kUseImmersiveDarkModeAttribute = 20;

constexpr wchar_t kThemeKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr wchar_t kLightThemeValue[] = L"AppsUseLightTheme";

// Counts live Win32Window objects, not open windows: the constructor raises it and the destructor
// lowers it; TearDown unregisters the class only at zero.
std::int32_t activeWindowCount = 0;

// Lets Windows scale the title bar and frame with the monitor's DPI. The function is
// looked up by name: older systems do not have it.
void EnableNonClientDpiScalingIfPresent(HWND window) {
  HMODULE user32 = ::LoadLibraryA("User32.dll");
  if (user32 == nullptr) return;
  using EnableNonClientDpiScalingFunction = BOOL(WINAPI*)(HWND);
  auto enable = reinterpret_cast<EnableNonClientDpiScalingFunction>(
      reinterpret_cast<void*>(::GetProcAddress(user32, "EnableNonClientDpiScaling")));
  if (enable != nullptr) enable(window);
  ::FreeLibrary(user32);
}

// Truncates toward zero: at 144 DPI the factor is 1.5, so an origin of 10 becomes 15 and a width
// of 1280 becomes 1920; at 120 DPI (1.25) a value of 10 becomes 12.
std::int32_t Scale(std::int32_t value, double scaleFactor) {
  return static_cast<std::int32_t>(value * scaleFactor);
}

}  // namespace

// One shared table of the DPI and window-attribute calls, returned by reference so its entries can
// be replaced; every window uses whatever it holds at the time of the call.
WindowSystemCalls& ActiveWindowSystemCalls() {
  static WindowSystemCalls calls{TovelaEngineGetDpiForMonitor, DwmSetWindowAttribute};
  return calls;
}

std::int32_t ActiveWindowCount() {
  return activeWindowCount;
}

WindowClassRegistry& WindowClassRegistry::Instance() {
  // Never freed: windows may be torn down during static destruction.
  static WindowClassRegistry* registry = new WindowClassRegistry();
  return *registry;
}

const wchar_t* WindowClassRegistry::ClassName() {
  return kWindowClassName;
}

// Registers at most once until Unregister clears the flag, and returns the class name whether or
// not the registration succeeded.
const wchar_t* WindowClassRegistry::EnsureRegistered() {
  if (!registered_) {
    WNDCLASSW windowClass{};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = WindowProcedure;
    windowClass.cbClsExtra = 0;
    windowClass.cbWndExtra = 0;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.hIcon = ::LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(kWindowIconResource));
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = nullptr;
    windowClass.lpszMenuName = nullptr;
    windowClass.lpszClassName = kWindowClassName;
    // A failed registration is not retried: the window creation that follows fails.
    ::RegisterClassW(&windowClass);
    registered_ = true;
  }
  return kWindowClassName;
}

void WindowClassRegistry::Unregister() {
  ::UnregisterClassW(kWindowClassName, nullptr);
  registered_ = false;
}

Win32Window::Win32Window() {
  ++activeWindowCount;
}

Win32Window::~Win32Window() {
  --activeWindowCount;
  // Only the base hooks run from here: a derived class has released its own parts.
  TearDown();
}

// Tearing down first lets an object open a second window: the previous one is released through the
// hook and then destroyed.
bool Win32Window::OpenWindow(const std::wstring& title, const Point& origin, const Size& size) {
  TearDown();

  const wchar_t* className = WindowClassRegistry::Instance().EnsureRegistered();

  const HMONITOR monitor = ::MonitorFromPoint(POINT{origin.x, origin.y}, MONITOR_DEFAULTTONEAREST);
  // 96 DPI gives a factor of 1.0; the monitor is the one nearest the unscaled origin.
  const double scaleFactor = ActiveWindowSystemCalls().dpiForMonitor(monitor) / 96.0;

  // WindowProcedure stores the handle in window_ when WM_NCCREATE arrives.
  HWND window = ::CreateWindowExW(0, className, title.c_str(), WS_OVERLAPPEDWINDOW,
                                  Scale(origin.x, scaleFactor), Scale(origin.y, scaleFactor),
                                  Scale(size.width, scaleFactor), Scale(size.height, scaleFactor),
                                  nullptr, nullptr, ::GetModuleHandleW(nullptr), this);
  if (window == nullptr) return false;

  ApplySystemTheme(window);
  return OnWindowCreated();
}

// Order matters: the hook releases the content while the window still exists, and only then is the
// window destroyed; window_ is already null when WM_DESTROY started this.
void Win32Window::TearDown() {
  OnWindowDestroying();
  if (window_ != nullptr) {
    ::DestroyWindow(window_);
    window_ = nullptr;
  }
  // With one object, the constructor makes the count 1, so the TearDown in OpenWindow keeps the
  // class; the destructor lowers the count to 0 first, so its TearDown unregisters.
  if (activeWindowCount == 0) WindowClassRegistry::Instance().Unregister();
}

RECT Win32Window::ClientArea() const {
  RECT area{};
  ::GetClientRect(window_, &area);
  return area;
}

// Reparents the content into this window, fills the client area with it and gives it the keyboard
// focus; WM_SIZE keeps it filling the area afterwards.
void Win32Window::EmbedContent(HWND content) {
  content_ = content;
  ::SetParent(content, window_);
  const RECT area = ClientArea();
  ::MoveWindow(content, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
  ::SetFocus(content);
}

void Win32Window::SetQuitWhenClosed(bool quitWhenClosed) {
  quitWhenClosed_ = quitWhenClosed;
}

bool Win32Window::Reveal() {
  return ::ShowWindow(window_, SW_SHOWNORMAL) != FALSE;
}

bool Win32Window::OnWindowCreated() {
  return true;
}

void Win32Window::OnWindowDestroying() {}

LRESULT Win32Window::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    // window_ is cleared before TearDown so that TearDown does not call DestroyWindow on the
    // window already being destroyed; the hook still runs and releases the content.
    case WM_DESTROY:
      window_ = nullptr;
      TearDown();
      if (quitWhenClosed_) ::PostQuitMessage(0);
      return 0;

    case WM_SIZE: {
      const RECT area = ClientArea();
      if (content_ != nullptr) {
        ::MoveWindow(content_, area.left, area.top, area.right - area.left, area.bottom - area.top,
                     TRUE);
      }
      return 0;
    }

    case WM_ACTIVATE:
      // Deactivation too: the content keeps the focus for when the window returns.
      if (content_ != nullptr) ::SetFocus(content_);
      return 0;

    case WM_DPICHANGED: {
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      ::SetWindowPos(window, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }

    case WM_DWMCOLORIZATIONCOLORCHANGED:
      ApplySystemTheme(window);
      return 0;

    default:
      // The message's own handle: after WM_DESTROY the object no longer has one, and
      // WM_NCDESTROY must still reach the default handling of its window.
      return ::DefWindowProcW(window, message, wparam, lparam);
  }
}

// WM_NCCREATE arrives before CreateWindowExW returns and carries the object pointer passed as the
// creation parameter; messages sent before it find no stored object and get default handling.
LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    auto* object = static_cast<Win32Window*>(create->lpCreateParams);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(object));
    EnableNonClientDpiScalingIfPresent(window);
    if (object != nullptr) object->window_ = window;
    return ::DefWindowProcW(window, message, wparam, lparam);
  }
  // The pointer stays stored after WM_DESTROY, so later messages of that window, such as
  // WM_NCDESTROY, still reach HandleMessage.
  auto* object = reinterpret_cast<Win32Window*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (object != nullptr) return object->HandleMessage(window, message, wparam, lparam);
  return ::DefWindowProcW(window, message, wparam, lparam);
}

// An AppsUseLightTheme value of 0 means dark apps were chosen, which gives a dark title bar; when
// the value cannot be read, the title bar is left as it is.
void ApplySystemTheme(HWND window) {
  DWORD lightTheme = 0;
  DWORD valueSize = sizeof(lightTheme);
  const LSTATUS status = ::RegGetValueW(HKEY_CURRENT_USER, kThemeKey, kLightThemeValue,
                                        RRF_RT_REG_DWORD, nullptr, &lightTheme, &valueSize);
  if (status != ERROR_SUCCESS) return;

  const BOOL darkTitleBar = lightTheme == 0 ? TRUE : FALSE;
  ActiveWindowSystemCalls().setWindowAttribute(window, kUseImmersiveDarkModeAttribute,
                                               &darkTitleBar, sizeof(darkTitleBar));
}

}  // namespace tovela::host
