// The program's own plug-in table. It lives apart from RegisterHostPlugins so that
// tests can register lists of their own without linking the real plug-ins.
//
// A plug-in whose library is not part of the build yet is left out; the others keep
// their order.
#include "host_plugins.h"

#if defined(TOVELA_HOST_HAS_DOCUMENT_DATABASE_PLUGIN)
#include "document_database_plugin.h"
#endif
#if defined(TOVELA_HOST_HAS_AUTHENTICATION_PLUGIN)
#include "authentication_plugin.h"
#endif
#if defined(TOVELA_HOST_HAS_BACKEND_CORE_PLUGIN)
#include "backend_core_plugin.h"
#endif
#if defined(TOVELA_HOST_HAS_FILE_STORAGE_PLUGIN)
#include "file_storage_plugin.h"
#endif
#if defined(TOVELA_HOST_HAS_LINK_LAUNCHER_PLUGIN)
#include "link_launcher_plugin.h"
#endif

namespace tovela::host {
namespace {

constexpr HostPlugin kHostPlugins[] = {
#if defined(TOVELA_HOST_HAS_DOCUMENT_DATABASE_PLUGIN)
    {"DocumentDatabasePlugin", DocumentDatabasePluginRegisterWithRegistrar},
#endif
#if defined(TOVELA_HOST_HAS_AUTHENTICATION_PLUGIN)
    {"AuthenticationPlugin", AuthenticationPluginRegisterWithRegistrar},
#endif
#if defined(TOVELA_HOST_HAS_BACKEND_CORE_PLUGIN)
    {"BackendCorePlugin", BackendCorePluginRegisterWithRegistrar},
#endif
#if defined(TOVELA_HOST_HAS_FILE_STORAGE_PLUGIN)
    // Nothing in the application calls it, but it belongs to the backend's set.
    {"FileStoragePlugin", FileStoragePluginRegisterWithRegistrar},
#endif
#if defined(TOVELA_HOST_HAS_LINK_LAUNCHER_PLUGIN)
    {"LinkLauncherPlugin", LinkLauncherPluginRegisterWithRegistrar},
#endif
    {nullptr, nullptr},  // keeps the array non-empty while no plug-in is built
};

}  // namespace

HostPluginList DefaultHostPlugins() {
  return HostPluginList(kHostPlugins, std::size(kHostPlugins) - 1);
}

}  // namespace tovela::host
