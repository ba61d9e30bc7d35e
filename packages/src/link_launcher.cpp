/*
 * Holds the process-wide LinkLauncher and supplies one that forwards canLaunch and launchExternal
 * to the native link-launcher channel. It sends them as method calls "canLaunch" and "launch" with
 * a {"url": ...} map. instance() throws until setInstance or installWindowsLinkLauncher has stored
 * a launcher.
 */
#include "tovela/packages/link_launcher.h"

#include <stdexcept>

#include "method_channel.h"
#include "tovela/channels/channel_names.h"

namespace tovela::packages {

namespace {

std::unique_ptr<LinkLauncher>& activeLauncher() {
  static std::unique_ptr<LinkLauncher> launcher;
  return launcher;
}

// Forwards to the native link-launcher plug-in.
class ChannelLinkLauncher : public LinkLauncher {
 public:
  async::Task<bool> canLaunch(std::string url) override { return ask("canLaunch", std::move(url)); }
  async::Task<bool> launchExternal(std::string url) override {
    return ask("launch", std::move(url));
  }

 private:
  static async::Task<bool> ask(std::string method, std::string url) {
    codec::Value arguments = codec::Map{{"url", codec::Value(std::move(url))}};
    const codec::Value reply =
        co_await detail::invoke(channels::kLinkLauncher, std::move(method), std::move(arguments));
    // Only a Bool reply that is true counts as success, and any other kind of reply gives false. A
    // failed call propagates as the CallError thrown by invoke.
    co_return reply.kind() == codec::Kind::Bool&& reply.asBool();
  }
};

}  // namespace

LinkLauncher& LinkLauncher::instance() {
  if (!activeLauncher()) throw std::logic_error("no link launcher is installed");
  return *activeLauncher();
}

void LinkLauncher::setInstance(std::unique_ptr<LinkLauncher> launcher) {
  activeLauncher() = std::move(launcher);
}

void installWindowsLinkLauncher() {
  LinkLauncher::setInstance(std::make_unique<ChannelLinkLauncher>());
}

}  // namespace tovela::packages
