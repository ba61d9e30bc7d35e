// An engine stand-in for native tests: it implements the registrar and messenger
// C functions inside the process and gives the app side a BinaryMessenger, so that
// packages and native plug-in halves talk through real channel messages without
// the Windows engine.
//
// Like the engine, it runs native handlers and app-side handlers on the thread of
// the event loop it was made with (its "UI thread"); replies and native-to-app
// sends may come from any thread and are posted to that loop. One instance at a
// time per process. shutdown() (also on destruction) runs the registrars'
// shutdown callbacks; later sends and replies are dropped, and app calls fail.
#ifndef TOVELA_PLUGINS_IN_PROCESS_ENGINE_H_
#define TOVELA_PLUGINS_IN_PROCESS_ENGINE_H_

#include <memory>
#include <string>

#include "tovela/async/event_loop.h"
#include "tovela/services/binary_messenger.h"
#include "tovela_plugin_registrar.h"

namespace tovela::plugins::testing {

class InProcessEngine {
 public:
  explicit InProcessEngine(async::EventLoop& loop);
  InProcessEngine(const InProcessEngine&) = delete;
  InProcessEngine& operator=(const InProcessEngine&) = delete;
  ~InProcessEngine();

  // The same registrar for the same name.
  TovelaRegistrarRef registrar(const std::string& name);
  // The app side of the channels; also installed as BinaryMessenger::instance()
  // while the engine lives.
  BinaryMessenger& appMessenger();

  void shutdown();

  struct Core;

 private:
  std::shared_ptr<Core> core_;
  std::unique_ptr<BinaryMessenger> appMessenger_;
  BinaryMessenger* previousInstance_ = nullptr;
};

}  // namespace tovela::plugins::testing

#endif  // TOVELA_PLUGINS_IN_PROCESS_ENGINE_H_
