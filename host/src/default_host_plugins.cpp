// The program's own plug-in table. It lives apart from RegisterHostPlugins so that
// tests can register lists of their own without linking the real plug-ins.
#include "authentication_plugin.h"
#include "backend_core_plugin.h"
#include "document_database_plugin.h"
#include "file_storage_plugin.h"
#include "host_plugins.h"
#include "link_launcher_plugin.h"

namespace tovela::host {
namespace {

constexpr HostPlugin kHostPlugins[] = {
    {"DocumentDatabasePlugin", DocumentDatabasePluginRegisterWithRegistrar},
    {"AuthenticationPlugin", AuthenticationPluginRegisterWithRegistrar},
    {"BackendCorePlugin", BackendCorePluginRegisterWithRegistrar},
    // Nothing in the application calls it, but it belongs to the backend's set.
    {"FileStoragePlugin", FileStoragePluginRegisterWithRegistrar},
    {"LinkLauncherPlugin", LinkLauncherPluginRegisterWithRegistrar},
};

}  // namespace

HostPluginList DefaultHostPlugins() {
  return HostPluginList(kHostPlugins);
}

}  // namespace tovela::host
