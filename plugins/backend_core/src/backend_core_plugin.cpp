#include "backend_core_plugin.h"

extern "C" void BackendCorePluginRegisterWithRegistrar(TovelaRegistrarRef registrar) {
  (void)registrar;
}
