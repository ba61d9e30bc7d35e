// File storage is registered like the other backend plug-ins, but the app stores
// no files: every call is answered with "not supported".
#include "file_storage_plugin.h"

#include "tovela/channels/channel_names.h"
#include "tovela/plugins/channel.h"

extern "C" void FileStoragePluginRegisterWithRegistrar(TovelaRegistrarRef registrar) {
  tovela::plugins::setMethodHandler(
      TovelaRegistrarGetMessenger(registrar), tovela::channels::kFileStorage,
      [](const tovela::codec::MethodCall& call, tovela::plugins::Responder& responder) {
        responder.error("unsupported",
                        "File storage is not supported by this app (\"" + call.method + "\").",
                        tovela::codec::Map{{"tag", tovela::codec::Value("storage")}});
      });
}
