// Authentication: the current user, sign-in, account creation, sign-out, and
// sign-in state streams on per-subscription channels.
#include "authentication_plugin.h"

#include <memory>
#include <mutex>

#include "tovela/channels/channel_names.h"
#include "tovela/plugins/backend_host.h"
#include "tovela/plugins/subscription_table.h"

namespace tovela::plugins {
namespace {

using backend_kit::BackendError;
using backend_kit::ErrorDomain;

// Converts a kit user to a channel value: null for nobody, otherwise a map with uid and, only when
// the user has one, email.
codec::Value userValue(const std::optional<backend_kit::User>& user) {
  if (!user) return codec::Value();
  codec::Map map{{"uid", codec::Value(user->uid)}};
  if (user->email) map.emplace("email", codec::Value(*user->email));
  return codec::Value(std::move(map));
}

// One sign-in state subscription. Its lock keeps the first event and the change
// events in the order the state changed.
struct StateSubscription {
  std::mutex mutex;
  std::shared_ptr<backend_kit::BackendClient> client;
  uint64_t listenerId = 0;
};

SubscriptionTable<std::shared_ptr<StateSubscription>>& subscriptions() {
  // Allocated and never freed, so no static destruction order applies to the table.
  static auto* all = new SubscriptionTable<std::shared_ptr<StateSubscription>>();
  return *all;
}

// Unregisters from the kit; an empty pointer, as take and replace return when nothing was kept, is
// ignored.
void stop(const std::shared_ptr<StateSubscription>& subscription) {
  if (subscription) subscription->client->removeAuthStateListener(subscription->listenerId);
}

void listenState(TovelaMessengerRef messenger, const std::string& channel,
                 const std::shared_ptr<backend_kit::BackendClient>& client) {
  // Stops any earlier listener on this channel before making a new one, so a channel keeps at most
  // one.
  stop(subscriptions().take(messenger, channel));
  auto subscription = std::make_shared<StateSubscription>();
  subscription->client = client;
  // The listener holds only a weak pointer; once the subscription is gone, late callbacks find
  // nothing and send nothing.
  std::weak_ptr<StateSubscription> weak = subscription;
  // Held until the first event is sent: a change fired by the kit meanwhile waits on this lock, so
  // the current state goes out first and the change after it.
  std::lock_guard order(subscription->mutex);
  subscription->listenerId = client->addAuthStateListener(
      [messenger, channel, weak](const std::optional<backend_kit::User>& user) {
        auto strong = weak.lock();
        if (!strong) return;
        std::lock_guard lock(strong->mutex);
        sendEvent(messenger, channel, codec::MethodReply::success(userValue(user)));
      });
  // replace returns whatever another call stored since the take above; that one is stopped too.
  stop(subscriptions().replace(messenger, channel, subscription));
  sendEvent(messenger, channel, codec::MethodReply::success(userValue(client->currentUser())));
}

// Shutdown callback: stops every listener of the engine's messenger, since that messenger's
// channels go away.
void cancelAll(void* messenger) {
  for (const auto& subscription :
       subscriptions().takeAll(static_cast<TovelaMessengerRef>(messenger))) {
    stop(subscription);
  }
}

void handleCall(TovelaMessengerRef messenger, const codec::MethodCall& call, Responder& responder) {
  auto& host = BackendHost::instance();
  try {
    // Fails with no-app, tagged for authentication, before any method runs when the backend is not
    // initialised, even for an unknown method.
    const auto client = host.client(ErrorDomain::Authentication);
    if (call.method == "currentUser") {
      responder.success(userValue(client->currentUser()));
    } else if (call.method == "signIn" || call.method == "createUser") {
      const std::string email = requireString(call.arguments, "email");
      const std::string password = requireString(call.arguments, "password");
      const bool create = call.method == "createUser";
      // Sign-in and creation block on the kit, so they run on a worker; the responder moves into
      // the task, which answers when the kit call returns or throws BackendError.
      host.workers().submit([client, email, password, create,
                             responder = std::make_shared<Responder>(std::move(responder))] {
        try {
          const auto user =
              create ? client->createUser(email, password) : client->signIn(email, password);
          responder->success(userValue(user));
        } catch (const BackendError& error) {
          replyError(*responder, error);
        }
      });
    } else if (call.method == "signOut") {
      host.workers().submit(
          [client, responder = std::make_shared<Responder>(std::move(responder))] {
            client->signOut();
            responder->success();
          });
    } else if (call.method == "listenAuthState") {
      // The app supplies the channel name, one per subscription; the first event is sent before
      // this call is answered.
      listenState(messenger, requireString(call.arguments, "channel"), client);
      responder.success();
    } else if (call.method == "cancelAuthState") {
      stop(subscriptions().take(messenger, requireString(call.arguments, "channel")));
      responder.success();
    } else {
      responder.error("unimplemented", "Unknown method " + call.method + ".");
    }
  } catch (const BackendError& error) {
    replyError(responder, error);
  }
}

}  // namespace
}  // namespace tovela::plugins

extern "C" void AuthenticationPluginRegisterWithRegistrar(TovelaRegistrarRef registrar) {
  TovelaMessengerRef messenger = TovelaRegistrarGetMessenger(registrar);
  tovela::plugins::setMethodHandler(
      messenger, tovela::channels::kAuthentication,
      [messenger](const tovela::codec::MethodCall& call, tovela::plugins::Responder& responder) {
        tovela::plugins::handleCall(messenger, call, responder);
      });
  TovelaRegistrarSetShutdownCallback(registrar, &tovela::plugins::cancelAll, messenger);
}
