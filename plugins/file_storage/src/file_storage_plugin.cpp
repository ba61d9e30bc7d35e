#include "file_storage_plugin.h"

extern "C" void FileStoragePluginRegisterWithRegistrar(TovelaRegistrarRef registrar) {
  (void)registrar;
}
