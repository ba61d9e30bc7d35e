// The engine's embedding interface: how a host program starts the UI engine in a
// window of its own.
//
// Lifetime: a view controller owns its engine and its view; destroying the
// controller destroys the view and shuts the engine down (timers stopped, channels
// closed, no callback runs afterwards). The registrars belong to the engine.
//
// Thread: every function here is called on the thread that created the controller,
// which must run a Win32 message loop (GetMessageW / DispatchMessageW); the engine's
// event loop runs inside it. Exceptions: TovelaEngineResyncOutputStreams and
// TovelaEngineGetDpiForMonitor may be called at any time on any thread.
#ifndef TOVELA_EMBEDDING_H_
#define TOVELA_EMBEDDING_H_

#include <stddef.h>
#include <stdint.h>

#include "tovela_export.h"
#include "tovela_plugin_registrar.h"

#if defined(_WIN32)
#include <windows.h>
#endif

#if defined(__cplusplus)
extern "C" {
#endif

#if defined(_WIN32)

// What the engine is started from. Paths may be relative: they are resolved
// against the folder of the running executable, not the working directory.
typedef struct {
  size_t struct_size;                // sizeof(TovelaEngineProperties)
  const wchar_t* assets_path;        // the asset folder
  const wchar_t* icu_data_path;      // the locale data file "icudtl.dat"
  const wchar_t* app_library_path;   // the application library "app.so"
  const char* entrypoint;            // null or empty: the library's default entry point
  int entrypoint_argc;               // arguments handed to the entry point, UTF-8
  const char** entrypoint_argv;
} TovelaEngineProperties;

typedef struct TovelaViewControllerState* TovelaViewControllerRef;
typedef struct TovelaEngineState* TovelaEngineRef;
typedef struct TovelaViewState* TovelaViewRef;

// Starts an engine from `properties` and creates its view of `width` x `height`
// physical pixels. Never returns null; when the engine could not start (missing or
// unreadable application library or data file, no entry point) the controller has
// no engine and no view.
TOVELA_ENGINE_API TovelaViewControllerRef TovelaViewControllerCreate(
    int width, int height, const TovelaEngineProperties* properties);

TOVELA_ENGINE_API void TovelaViewControllerDestroy(TovelaViewControllerRef controller);

// Null when starting failed.
TOVELA_ENGINE_API TovelaEngineRef TovelaViewControllerGetEngine(TovelaViewControllerRef controller);
TOVELA_ENGINE_API TovelaViewRef TovelaViewControllerGetView(TovelaViewControllerRef controller);

// Asks the engine to draw a new frame even if nothing changed.
TOVELA_ENGINE_API void TovelaViewControllerForceRedraw(TovelaViewControllerRef controller);

// Offers a message of the top-level window to the engine. Returns 1 and sets
// *result when the engine handled the message; 0 when it did not.
TOVELA_ENGINE_API int TovelaViewControllerHandleTopLevelWindowProc(
    TovelaViewControllerRef controller, HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam,
    LRESULT* result);

TOVELA_ENGINE_API HWND TovelaViewGetHwnd(TovelaViewRef view);

// Runs `callback` once, after the engine has presented its next frame.
typedef void (*TovelaVoidCallback)(void* user_data);
TOVELA_ENGINE_API void TovelaEngineSetNextFrameCallback(TovelaEngineRef engine,
                                                        TovelaVoidCallback callback,
                                                        void* user_data);

TOVELA_ENGINE_API void TovelaEngineReloadSystemFonts(TovelaEngineRef engine);

// The registrar of a plug-in name; the same name gives the same registrar.
TOVELA_ENGINE_API TovelaRegistrarRef TovelaEngineGetRegistrarForPlugin(TovelaEngineRef engine,
                                                                       const char* plugin_name);

// The DPI of a monitor; 96 at 100 % scaling.
TOVELA_ENGINE_API UINT TovelaEngineGetDpiForMonitor(HMONITOR monitor);

#endif  // _WIN32

// Makes the engine's own output (its diagnostics on standard error) follow the
// process's standard streams after they were reopened, e.g. onto a new console.
TOVELA_ENGINE_API void TovelaEngineResyncOutputStreams(void);

#if defined(__cplusplus)
}  // extern "C"
#endif

#endif  // TOVELA_EMBEDDING_H_
