#include "run_host.h"

#include <objbase.h>

#include <utility>

#include "host_window.h"
#include "message_loop.h"
#include "process_utils.h"
#include "tovela/embedding.hpp"

namespace tovela::host {
namespace {

constexpr wchar_t kDataFolder[] = L"data";
constexpr wchar_t kWindowTitle[] = L"tovela_app";
constexpr Win32Window::Point kWindowOrigin{10, 10};
constexpr Win32Window::Size kWindowSize{1280, 720};

}  // namespace

int RunHost(HINSTANCE /*instance*/, HINSTANCE /*previousInstance*/, wchar_t* /*commandLine*/,
            int /*showCommand*/) {
  // A console only where someone can read it: the parent's, or a new one under a debugger.
  if (!::AttachConsole(ATTACH_PARENT_PROCESS) && ::IsDebuggerPresent()) {
    OpenDebugConsole();
  }

  ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

  tovela::embedding::EngineProject project(kDataFolder);
  project.SetEntrypointArguments(CommandLineArgumentsUtf8());

  int exitStatus = 1;
  {
    HostWindow window(project);
    if (window.OpenWindow(kWindowTitle, kWindowOrigin, kWindowSize)) {
      window.SetQuitWhenClosed(true);
      const bool quit = RunMessageLoop();
      // After the quit message the window is gone, and with it the engine.
      ::CoUninitialize();
      exitStatus = quit ? 0 : 1;
    }
  }
  return exitStatus;
}

}  // namespace tovela::host
