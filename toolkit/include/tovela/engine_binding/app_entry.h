// The exports of an application library that runs inside the engine.
//
// An application library defines them once, in one of its source files:
//
//   TOVELA_APP_ENTRY(registerPlugins, appMain)
//
// `registerPlugins` is a function without arguments that installs the app-side plug-in
// implementations; the engine runs it once, before `appMain`. `appMain` is a callable
// without arguments (a plain function or one returning an async::Task, which then runs
// detached on the UI loop); the engine runs it once. Both run on the UI thread with the
// engine binding in place: the event loop is current, the view binding, the binary
// messenger, the clipboard and the locale data are installed.
//
// The engine binding lives from TovelaAppAttach until the engine shuts down; at shutdown it
// unmounts the view tree and destroys the loop (dropping its pending work).
#pragma once

#include <functional>

#include "tovela_app_interface.h"

namespace tovela::engine_binding {

int32_t attach(const TovelaAppInterface* engine, TovelaAppCallbacks* callbacks);
// Runs `step` and reports (on the engine's diagnostic output) what it threw.
void runGuarded(const char* what, const std::function<void()>& step);

}  // namespace tovela::engine_binding

#if defined(_WIN32)
#define TOVELA_APP_EXPORT extern "C" __declspec(dllexport)
#else
#define TOVELA_APP_EXPORT extern "C" __attribute__((visibility("default")))
#endif

#define TOVELA_APP_ENTRY(registerPluginsFunction, mainFunction)                            \
  TOVELA_APP_EXPORT int32_t TovelaAppAttach(const TovelaAppInterface* engine,              \
                                            TovelaAppCallbacks* callbacks) {               \
    return ::tovela::engine_binding::attach(engine, callbacks);                            \
  }                                                                                        \
  TOVELA_APP_EXPORT void TovelaAppRegisterPlugins(void) {                                  \
    ::tovela::engine_binding::runGuarded("the plug-in registrant",                         \
                                         [] { registerPluginsFunction(); });               \
  }                                                                                        \
  TOVELA_APP_EXPORT void TovelaAppMain(int32_t, const char**) {                            \
    ::tovela::engine_binding::runGuarded("the entry point", [] { (void)mainFunction(); }); \
  }
