// HostWindow: the program's main window, which runs the UI engine in its client area.
//
// As soon as its window exists it starts the engine from its copy of the engine
// project, registers the plug-ins, embeds the engine's view and shows itself after
// the engine's next frame. From then until WM_DESTROY every message of the window is
// offered to the engine first; a message the engine answers gets no host handling.
//
// Ownership: the object alone owns the view controller, and through it the engine,
// its view and the plug-in registrars; it releases them when its window is destroyed
// (or with the object). The plug-in list is only referred to and must outlive the
// object.
//
// Thread: the thread that creates the window and runs the message loop.
#pragma once

#include <memory>

#include "host_plugins.h"
#include "tovela/embedding.hpp"
#include "win32_window.h"

namespace tovela::host {

class HostWindow : public Win32Window {
 public:
  HostWindow(const tovela::embedding::EngineProject& project,
             HostPluginList plugins = DefaultHostPlugins());
  ~HostWindow() override;

 protected:
  LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;
  bool OnWindowCreated() override;
  void OnWindowDestroying() override;

 private:
  tovela::embedding::EngineProject project_;
  std::unique_ptr<tovela::embedding::ViewController> viewController_;
  HostPluginList plugins_;
};

}  // namespace tovela::host
