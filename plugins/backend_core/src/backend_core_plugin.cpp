// Backend initialisation: "initializeApp" with the six options makes the
// process's backend client.
#include "backend_core_plugin.h"

#include "tovela/channels/channel_names.h"
#include "tovela/plugins/backend_host.h"

namespace tovela::plugins {
namespace {

// Only initializeApp is answered; all six options are required, so a missing one throws from
// requireString out of this handler, which setMethodHandler turns into an error reply before
// BackendHost sees anything.
void handleCall(const codec::MethodCall& call, Responder& responder) {
  if (call.method != "initializeApp") {
    responder.error("unimplemented", "Unknown method " + call.method + ".");
    return;
  }
  backend_kit::BackendOptions options;
  options.apiKey = requireString(call.arguments, "apiKey");
  options.appId = requireString(call.arguments, "appId");
  options.messagingSenderId = requireString(call.arguments, "messagingSenderId");
  options.projectId = requireString(call.arguments, "projectId");
  options.authDomain = requireString(call.arguments, "authDomain");
  options.storageBucket = requireString(call.arguments, "storageBucket");
  try {
    // A second call with equal options succeeds with the same client; other options give
    // duplicate-app, which replyError passes on with its "core" tag.
    BackendHost::instance().initialize(options);
    responder.success();
  } catch (const backend_kit::BackendError& error) {
    replyError(responder, error);
  }
}

}  // namespace
}  // namespace tovela::plugins

extern "C" void BackendCorePluginRegisterWithRegistrar(TovelaRegistrarRef registrar) {
  tovela::plugins::setMethodHandler(TovelaRegistrarGetMessenger(registrar),
                                    tovela::channels::kBackendCore, &tovela::plugins::handleCall);
}
