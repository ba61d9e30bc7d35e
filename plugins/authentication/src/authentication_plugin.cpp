#include "authentication_plugin.h"

extern "C" void AuthenticationPluginRegisterWithRegistrar(TovelaRegistrarRef registrar) {
  (void)registrar;
}
