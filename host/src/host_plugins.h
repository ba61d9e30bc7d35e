// Registration of the native plug-in halves with a running engine.
//
// A plug-in is known to the engine by its registrar name; its registration function
// takes the engine's registrar for that name and installs the plug-in's channel
// handlers. The registrars belong to the engine; the host keeps none.
//
// Thread: the engine's UI thread (the host's main thread), while the main window is
// being created.
#pragma once

#include <span>

#include "tovela/embedding.hpp"

namespace tovela::host {

struct HostPlugin {
  const char* registrarName;
  void (*registerWithRegistrar)(TovelaRegistrarRef registrar);
};

using HostPluginList = std::span<const HostPlugin>;

// The program's plug-ins in registration order: document database,
// authentication, backend core, file storage, link launcher.
HostPluginList DefaultHostPlugins();

// Registers each plug-in of `plugins` once, in list order, with the engine's
// registrar for its name.
void RegisterHostPlugins(tovela::embedding::Engine& engine, HostPluginList plugins);

}  // namespace tovela::host
