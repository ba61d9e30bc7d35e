// The embedding interface's C functions over Engine.
#include <memory>
#include <string>

#include "diagnostics.h"
#include "engine.h"
#include "tovela_embedding.h"
#include "tovela_engine_diagnostics.h"
#include "utf.h"

using tovela::engine::Engine;

// Owns the engine; the engine is null when start failed.
struct TovelaViewControllerState {
  std::unique_ptr<Engine> engine;
};

namespace {

// An engine handle is the Engine pointer itself.
Engine* toEngine(TovelaEngineRef engine) {
  return reinterpret_cast<Engine*>(engine);
}

}  // namespace

extern "C" {

TOVELA_ENGINE_API TovelaViewControllerRef
TovelaViewControllerCreate(int width, int height, const TovelaEngineProperties* properties) {
  // A controller is returned even when the engine cannot start. The engine is then null, and the
  // calls below do nothing or return null for it.
  auto* controller = new TovelaViewControllerState();
  // struct_size may be larger than this build's struct, but it must not be smaller.
  if (!properties || properties->struct_size < sizeof(TovelaEngineProperties) ||
      !properties->assets_path || !properties->icu_data_path || !properties->app_library_path) {
    tovela::engine::logLine("cannot start: incomplete engine properties");
    return controller;
  }
  tovela::engine::EngineOptions options;
  options.assetsPath = tovela::engine::resolveAgainstExecutable(properties->assets_path);
  options.localeDataPath = tovela::engine::resolveAgainstExecutable(properties->icu_data_path);
  options.appLibraryPath = tovela::engine::resolveAgainstExecutable(properties->app_library_path);
  options.entrypoint = properties->entrypoint ? properties->entrypoint : "";
  // A null argv stops the copy, and a null argument becomes an empty string.
  for (int i = 0; i < properties->entrypoint_argc && properties->entrypoint_argv; ++i) {
    const char* argument = properties->entrypoint_argv[i];
    options.arguments.emplace_back(argument ? argument : "");
  }
  options.width = width;
  options.height = height;
  std::string error;
  controller->engine = Engine::start(options, error);
  if (!controller->engine) tovela::engine::logLine("cannot start: " + error);
  return controller;
}

// Destroying the state destroys the engine, and the view with it.
TOVELA_ENGINE_API void TovelaViewControllerDestroy(TovelaViewControllerRef controller) {
  delete controller;
}

TOVELA_ENGINE_API TovelaEngineRef
TovelaViewControllerGetEngine(TovelaViewControllerRef controller) {
  return controller ? reinterpret_cast<TovelaEngineRef>(controller->engine.get()) : nullptr;
}

TOVELA_ENGINE_API TovelaViewRef TovelaViewControllerGetView(TovelaViewControllerRef controller) {
  // The view lives and dies with the engine; its handle is the engine's.
  return controller && controller->engine
             ? reinterpret_cast<TovelaViewRef>(controller->engine.get())
             : nullptr;
}

TOVELA_ENGINE_API void TovelaViewControllerForceRedraw(TovelaViewControllerRef controller) {
  if (controller && controller->engine) controller->engine->forceRedraw();
}

TOVELA_ENGINE_API int TovelaViewControllerHandleTopLevelWindowProc(
    TovelaViewControllerRef controller, HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam,
    LRESULT* result) {
  // Returns 0, so the host treats the message as not handled.
  if (!controller || !controller->engine) return 0;
  LRESULT value = 0;
  // A message counts as handled only when the engine says so; the result is written only then, and
  // only if the caller gave a place for it.
  if (!controller->engine->handleTopLevelMessage(hwnd, message, wparam, lparam, &value)) return 0;
  if (result) *result = value;
  return 1;
}

TOVELA_ENGINE_API HWND TovelaViewGetHwnd(TovelaViewRef view) {
  return view ? reinterpret_cast<Engine*>(view)->viewHwnd() : nullptr;
}

TOVELA_ENGINE_API void TovelaEngineSetNextFrameCallback(TovelaEngineRef engine,
                                                        TovelaVoidCallback callback,
                                                        void* user_data) {
  if (engine) toEngine(engine)->setNextFrameCallback(callback, user_data);
}

TOVELA_ENGINE_API void TovelaEngineReloadSystemFonts(TovelaEngineRef engine) {
  if (engine) toEngine(engine)->reloadSystemFonts();
}

TOVELA_ENGINE_API TovelaRegistrarRef TovelaEngineGetRegistrarForPlugin(TovelaEngineRef engine,
                                                                       const char* plugin_name) {
  if (!engine || !plugin_name) return nullptr;
  return toEngine(engine)->registrarFor(plugin_name);
}

TOVELA_ENGINE_API UINT TovelaEngineGetDpiForMonitor(HMONITOR monitor) {
  // shcore's GetDpiForMonitor where the system has it, else the screen's DPI.
  using Function = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
  // Resolved once, on first use, in a thread-safe static initialiser; the library stays loaded.
  static Function getDpiForMonitor = [] {
    Function function = nullptr;
    if (HMODULE shcore = LoadLibraryW(L"shcore.dll")) {
      FARPROC address = GetProcAddress(shcore, "GetDpiForMonitor");
      static_assert(sizeof function == sizeof address);
      // Copies the pointer bytes to turn the FARPROC into the typed function pointer.
      memcpy(&function, &address, sizeof function);
    }
    return function;
  }();
  UINT x = 0, y = 0;
  constexpr int kEffectiveDpi = 0;
  if (monitor && getDpiForMonitor && SUCCEEDED(getDpiForMonitor(monitor, kEffectiveDpi, &x, &y)) &&
      x > 0) {
    return x;
  }
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  // Falls back to the standard 96 DPI if the screen reports no value.
  return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

TOVELA_ENGINE_API void TovelaEngineGetFrameStatistics(TovelaEngineRef engine,
                                                      TovelaFrameStatistics* statistics) {
  // A caller whose struct is older and smaller than this one gets nothing written.
  if (!statistics || statistics->struct_size < sizeof(TovelaFrameStatistics)) return;
  *statistics = TovelaFrameStatistics{sizeof(TovelaFrameStatistics), 0, 0, 0, 0};
  // With no engine, the caller gets a zeroed struct with its size filled in.
  if (!engine) return;
  const Engine* running = toEngine(engine);
  statistics->frames = running->framesPresented();
  statistics->last_app_us = running->lastAppMicroseconds();
  statistics->last_render_us = running->lastRenderMicroseconds();
  // The total is derived from the two parts rather than timed on its own.
  statistics->last_total_us = statistics->last_app_us + statistics->last_render_us;
}

TOVELA_ENGINE_API void TovelaEngineResyncOutputStreams(void) {
  tovela::engine::resyncDiagnostics();
}

}  // extern "C"
