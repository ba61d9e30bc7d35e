// The link launcher: "canLaunch" tells whether a link can be opened, "launch"
// opens it with the system's handler, outside the app.
#include "link_launcher_plugin.h"

#if defined(TOVELA_LINK_LAUNCHER_WITHOUT_ENGINE)

// Built without an engine, registration installs nothing.
extern "C" void LinkLauncherPluginRegisterWithRegistrar(TovelaRegistrarRef) {}

#else

#include "link_check.h"
#include "tovela/channels/channel_names.h"
#include "tovela/plugins/channel.h"

namespace tovela::plugins {
namespace {

bool canLaunch(const std::string& link) {
  const auto scheme = absoluteUriScheme(link);
  // Both steps must pass. On systems without a scheme registry, systemHandlesScheme is always
  // false, so this is too.
  return scheme && systemHandlesScheme(*scheme);
}

void handleCall(const codec::MethodCall& call, Responder& responder) {
  if (call.method == "canLaunch") {
    // A missing or non-text "url" throws from requireString and reaches the caller as an
    // "invalid-argument" error.
    responder.success(codec::Value(canLaunch(requireString(call.arguments, "url"))));
  } else if (call.method == "launch") {
    const std::string& link = requireString(call.arguments, "url");
    // The link is checked again before opening; if either step fails the answer is false rather
    // than an error.
    responder.success(codec::Value(canLaunch(link) && openWithSystem(link)));
  } else {
    responder.error("unimplemented", "Unknown method " + call.method + ".");
  }
}

}  // namespace
}  // namespace tovela::plugins

extern "C" void LinkLauncherPluginRegisterWithRegistrar(TovelaRegistrarRef registrar) {
  // handleCall needs no messenger, so it is passed as a plain function.
  tovela::plugins::setMethodHandler(TovelaRegistrarGetMessenger(registrar),
                                    tovela::channels::kLinkLauncher, &tovela::plugins::handleCall);
}

#endif  // TOVELA_LINK_LAUNCHER_WITHOUT_ENGINE
