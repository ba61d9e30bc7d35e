// Method channels for the native plug-in halves, over the engine's registrar
// messenger and the channel codec's method-call envelope.
//
// MethodHandler runs on the engine's UI thread for every call on its channel. It
// gets the decoded call and a Responder, which answers exactly once, from any
// thread: the handler answers at once or moves the responder to a worker that
// answers when its blocking call is done. A Responder that is dropped unanswered
// answers with an "internal" error, so no call ever hangs.
//
// sendEvent() sends one event of a stream (a success value or an error) on a
// per-subscription channel; any thread.
#ifndef TOVELA_PLUGINS_CHANNEL_H_
#define TOVELA_PLUGINS_CHANNEL_H_

#include <functional>
#include <memory>
#include <string>

#include "tovela/codec/method.h"
#include "tovela_plugin_registrar.h"

namespace tovela::plugins {

class Responder {
 public:
  explicit Responder(TovelaReplyHandleRef handle);
  Responder(Responder&& other) noexcept;
  Responder& operator=(Responder&& other) noexcept;
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;
  ~Responder();

  void success(codec::Value value = {});
  void error(const std::string& code, const std::string& message, codec::Value details = {});
  void reply(const codec::MethodReply& reply);

 private:
  TovelaReplyHandleRef handle_;
};

using MethodHandler = std::function<void(const codec::MethodCall& call, Responder& responder)>;

// Installs `handler` for `channel`; it lives until the messenger's engine shuts down
// or the channel's handler is replaced. Calls that cannot be decoded get an
// "invalid-argument" error without reaching the handler; a handler that throws
// answers with an error carrying the exception's text.
void setMethodHandler(TovelaMessengerRef messenger, const std::string& channel,
                      MethodHandler handler);

// Returns false when the engine is shutting down.
bool sendEvent(TovelaMessengerRef messenger, const std::string& channel,
               const codec::MethodReply& event);

// Reads a required text argument of a call's argument map; throws
// std::invalid_argument naming the key when it is missing or not text.
const std::string& requireString(const codec::Value& arguments, const char* key);

}  // namespace tovela::plugins

#endif  // TOVELA_PLUGINS_CHANNEL_H_
