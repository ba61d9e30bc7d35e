/*
 * Walks the plug-in list in order and gives each registration function the engine's registrar,
 * looked up by that plug-in's name.
 */
#include "host_plugins.h"

#include <string>

namespace tovela::host {

void RegisterHostPlugins(tovela::embedding::Engine& engine, HostPluginList plugins) {
  for (const HostPlugin& plugin : plugins) {
    const std::string registrarName = plugin.registrarName;
    plugin.registerWithRegistrar(engine.GetRegistrarForPlugin(registrarName));
  }
}

}  // namespace tovela::host
