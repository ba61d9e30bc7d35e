#include "document_database_plugin.h"

extern "C" void DocumentDatabasePluginRegisterWithRegistrar(TovelaRegistrarRef registrar) {
  (void)registrar;
}
