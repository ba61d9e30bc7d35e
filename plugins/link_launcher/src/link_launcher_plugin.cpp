#include "link_launcher_plugin.h"

extern "C" void LinkLauncherPluginRegisterWithRegistrar(TovelaRegistrarRef registrar) {
  (void)registrar;
}
