/*
 * Sends the six options as a string map to the core channel's "initializeApp" call, then awaits
 * refreshCurrentUser, so completion means currentUser() already holds the native answer. The
 * refresh runs only after initialisation succeeds, and a failure of either step fails the returned
 * task.
 */
#include "tovela/packages/backend_core.h"

#include "method_channel.h"
#include "tovela/channels/channel_names.h"
#include "tovela/packages/authentication.h"

namespace tovela::packages {

async::Task<> initializeBackend(BackendOptions options) {
  codec::Map arguments{{"apiKey", codec::Value(options.apiKey)},
                       {"appId", codec::Value(options.appId)},
                       {"messagingSenderId", codec::Value(options.messagingSenderId)},
                       {"projectId", codec::Value(options.projectId)},
                       {"authDomain", codec::Value(options.authDomain)},
                       {"storageBucket", codec::Value(options.storageBucket)}};
  co_await detail::invokeBackend(channels::kBackendCore, "initializeApp",
                                 codec::Value(std::move(arguments)), "core");
  co_await Authentication::refreshCurrentUser();
}

}  // namespace tovela::packages
