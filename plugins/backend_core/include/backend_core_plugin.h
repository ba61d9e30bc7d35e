// Native half of the backend core plug-in.
//
// The host calls the registration function once per engine, on the UI thread,
// with the engine's registrar for the name "BackendCorePlugin". The function installs the
// plug-in's channel handlers on the registrar's messenger; the plug-in's state
// lives until the engine shuts down.
#ifndef TOVELA_PLUGINS_BACKEND_CORE_PLUGIN_H_
#define TOVELA_PLUGINS_BACKEND_CORE_PLUGIN_H_

#include "tovela_plugin_registrar.h"

#if defined(__cplusplus)
extern "C" {
#endif

void BackendCorePluginRegisterWithRegistrar(TovelaRegistrarRef registrar);

#if defined(__cplusplus)
}  // extern "C"
#endif

#endif  // TOVELA_PLUGINS_BACKEND_CORE_PLUGIN_H_
