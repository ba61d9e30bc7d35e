// ChannelHub: the named channels of one engine, between the app library and the
// native plug-in halves, and the registrars handed out by plug-in name.
//
// - Native handlers run on the UI thread, from posted tasks, one at a time and in
//   the order the app sent the messages. A message on a channel without handler gets
//   the "no handler" status, never a hang.
// - Replies and native-to-app messages may come from any thread; they are posted to
//   the UI thread in call order.
// - The C handles (registrars, messenger, reply handles) stay valid after the engine
//   has shut down, so that late calls from plug-in worker threads are dropped safely:
//   registrars and the messenger are deliberately never freed (a few bytes per engine),
//   a reply handle is freed when it has been answered.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "tovela_app_interface.h"
#include "tovela_plugin_registrar.h"
#include "ui_task_runner.h"

namespace tovela::engine {

class ChannelHub;

// What the hub needs of the app side.
struct AppEndpoint {
  TovelaAppCallbacks callbacks{};
  bool attached = false;
};

class ChannelHub {
 public:
  ChannelHub(std::shared_ptr<TaskPoster> poster, AppEndpoint* app);
  ~ChannelHub();

  TovelaRegistrarRef registrarFor(const std::string& pluginName);
  TovelaMessengerRef messenger() const { return messenger_; }

  // App to native; `callback` runs later on the UI thread.
  void sendFromApp(const std::string& channel, std::vector<uint8_t> message,
                   TovelaAppReplyCallback callback, void* userData);
  // The app answers a native-to-app message.
  void respondFromApp(TovelaAppReplyRef reply, bool handled, const uint8_t* data, size_t size);

  // Stops all delivery: pending native-to-app replies complete with "no reply", then
  // the registrars' shutdown callbacks run. UI thread.
  void shutdown();

  // Used by the C functions of the registrar interface.
  void setHandler(const std::string& channel, TovelaMessageHandler handler, void* userData);
  // Native to app, on the UI thread (the C function posts here).
  void deliverToApp(const std::string& channel, const std::vector<uint8_t>& message,
                    TovelaReplyCallback callback, void* userData);
  std::shared_ptr<TaskPoster> poster() const { return poster_; }
  bool isShutDown() const { return shutDown_; }

 private:
  struct Handler {
    TovelaMessageHandler function;
    void* userData;
  };

  std::shared_ptr<TaskPoster> poster_;
  AppEndpoint* app_;
  TovelaMessengerRef messenger_;
  std::map<std::string, TovelaRegistrarRef> registrars_;
  std::map<std::string, Handler> handlers_;
  std::set<TovelaAppReplyRef> pendingAppReplies_;
  bool shutDown_ = false;
};

}  // namespace tovela::engine
