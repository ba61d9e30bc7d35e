#include "host_window.h"

#include <optional>
#include <utility>

namespace tovela::host {

HostWindow::HostWindow(const tovela::embedding::EngineProject& project, HostPluginList plugins)
    : project_(project), plugins_(plugins) {}

HostWindow::~HostWindow() {
  viewController_.reset();
}

bool HostWindow::OnWindowCreated() {
  if (!Win32Window::OnWindowCreated()) return false;

  const RECT area = ClientArea();
  viewController_ = std::make_unique<tovela::embedding::ViewController>(
      area.right - area.left, area.bottom - area.top, project_);
  tovela::embedding::Engine* engine = viewController_->engine();
  tovela::embedding::View* view = viewController_->view();
  if (engine == nullptr || view == nullptr) return false;

  RegisterHostPlugins(*engine, plugins_);
  EmbedContent(view->GetNativeWindow());
  // The window was created hidden; it appears once the engine has something drawn.
  engine->SetNextFrameCallback([this] { Reveal(); });
  viewController_->ForceRedraw();
  return true;
}

void HostWindow::OnWindowDestroying() {
  if (viewController_) {
    // The field is cleared first, so messages sent while the engine shuts down are
    // no longer offered to it.
    auto releasing = std::move(viewController_);
    releasing.reset();
  }
  Win32Window::OnWindowDestroying();
}

LRESULT HostWindow::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (viewController_) {
    if (std::optional<LRESULT> result =
            viewController_->HandleTopLevelWindowProc(window, message, wparam, lparam)) {
      return *result;
    }
    tovela::embedding::Engine* engine = viewController_->engine();
    if (message == WM_FONTCHANGE && engine != nullptr) engine->ReloadSystemFonts();
  }
  return Win32Window::HandleMessage(window, message, wparam, lparam);
}

}  // namespace tovela::host
