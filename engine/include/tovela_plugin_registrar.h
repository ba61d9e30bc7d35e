// The plug-in registrar and messenger: how a native plug-in half talks to the app.
//
// A registrar is an opaque handle that the engine hands out for a plug-in name
// (the same name gives the same registrar for one engine). The engine owns it; it
// lives as long as the engine. Through its messenger a plug-in installs handlers
// for named channels and sends messages to the app library.
//
// Messages are byte strings; both sides encode them with the channel codec.
//
// Threads and ordering:
// - Message handlers run on the engine's UI thread, one at a time, in the order the
//   app sent the messages.
// - TovelaMessengerSendReply and TovelaMessengerSend may be called from any thread;
//   the engine hands the bytes to the app on the UI thread, in call order per thread.
// - Every reply handle must be answered exactly once (an empty reply is allowed).
//   A message on a channel without handler gets the reply "no handler" from the
//   engine; it never hangs.
// - After the engine has shut down, sends and replies are dropped silently and no
//   handler runs again.
#ifndef TOVELA_PLUGIN_REGISTRAR_H_
#define TOVELA_PLUGIN_REGISTRAR_H_

#include <stddef.h>
#include <stdint.h>

#include "tovela_export.h"

#if defined(__cplusplus)
extern "C" {
#endif

typedef struct TovelaRegistrar* TovelaRegistrarRef;
typedef struct TovelaMessenger* TovelaMessengerRef;
typedef struct TovelaReplyHandle* TovelaReplyHandleRef;

// Called on the UI thread for each message the app sends on `channel`.
// `message` is valid for the duration of the call only.
typedef void (*TovelaMessageHandler)(TovelaMessengerRef messenger, const char* channel,
                                     const uint8_t* message, size_t message_size,
                                     TovelaReplyHandleRef reply, void* user_data);

// Called on the UI thread with the app's answer to a native-to-app message.
// `has_reply` is 0 when the app had no handler or the engine shut down.
typedef void (*TovelaReplyCallback)(const uint8_t* reply, size_t reply_size, int has_reply,
                                    void* user_data);

TOVELA_ENGINE_API TovelaMessengerRef TovelaRegistrarGetMessenger(TovelaRegistrarRef registrar);

// Installs (or, with a null handler, removes) the handler of a channel.
TOVELA_ENGINE_API void TovelaMessengerSetHandler(TovelaMessengerRef messenger, const char* channel,
                                                 TovelaMessageHandler handler, void* user_data);

// Answers one message; any thread; exactly once per handle.
TOVELA_ENGINE_API void TovelaMessengerSendReply(TovelaReplyHandleRef reply, const uint8_t* data,
                                                size_t size);

// Sends a message to the app without waiting for an answer (events of streams).
// Any thread. Returns 0 when the engine is shutting down.
TOVELA_ENGINE_API int TovelaMessengerSend(TovelaMessengerRef messenger, const char* channel,
                                          const uint8_t* data, size_t size);

// Sends a message to the app; `callback` runs later on the UI thread with the answer.
TOVELA_ENGINE_API int TovelaMessengerSendWithReply(TovelaMessengerRef messenger,
                                                   const char* channel, const uint8_t* data,
                                                   size_t size, TovelaReplyCallback callback,
                                                   void* user_data);

// Registers a function that runs on the UI thread when the engine shuts down,
// before the registrar goes away, so a plug-in can stop its workers.
typedef void (*TovelaRegistrarShutdownCallback)(void* user_data);
TOVELA_ENGINE_API void TovelaRegistrarSetShutdownCallback(TovelaRegistrarRef registrar,
                                                          TovelaRegistrarShutdownCallback callback,
                                                          void* user_data);

#if defined(__cplusplus)
}  // extern "C"
#endif

#endif  // TOVELA_PLUGIN_REGISTRAR_H_
