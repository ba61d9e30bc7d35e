// Native half of the link launcher plug-in.
//
// On Windows it is its own DLL (tovela_link_launcher.dll) that the host imports.
// The host calls the registration function once per engine, on the UI thread,
// with the engine's registrar for the name "LinkLauncherPlugin"; it installs the
// launcher's channel handler on the registrar's messenger.
#ifndef TOVELA_PLUGINS_LINK_LAUNCHER_PLUGIN_H_
#define TOVELA_PLUGINS_LINK_LAUNCHER_PLUGIN_H_

#include "tovela_plugin_registrar.h"

#if defined(_WIN32)
#if defined(TOVELA_LINK_LAUNCHER_IMPLEMENTATION)
#define TOVELA_LINK_LAUNCHER_API __declspec(dllexport)
#else
#define TOVELA_LINK_LAUNCHER_API __declspec(dllimport)
#endif
#else
#define TOVELA_LINK_LAUNCHER_API __attribute__((visibility("default")))
#endif

#if defined(__cplusplus)
extern "C" {
#endif

TOVELA_LINK_LAUNCHER_API void LinkLauncherPluginRegisterWithRegistrar(TovelaRegistrarRef registrar);

#if defined(__cplusplus)
}  // extern "C"
#endif

#endif  // TOVELA_PLUGINS_LINK_LAUNCHER_PLUGIN_H_
