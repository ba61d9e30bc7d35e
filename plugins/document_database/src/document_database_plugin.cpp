// Document database: one-time queries, adds, updates, and live queries whose
// snapshots go to per-subscription channels.
#include "document_database_plugin.h"

#include <memory>

#include "database_values.h"
#include "tovela/channels/channel_names.h"
#include "tovela/plugins/backend_host.h"
#include "tovela/plugins/subscription_table.h"

namespace tovela::plugins {
namespace {

using backend_kit::BackendError;
using backend_kit::ErrorDomain;

// Live-query failures are sent on the subscription channel in this form: the backend's code and
// message, with its tag under "tag" in the details.
codec::MethodReply errorEvent(const BackendError& error) {
  return codec::MethodReply::failure(error.code(), error.message(),
                                     codec::Map{{"tag", codec::Value(error.tag())}});
}

using LiveQueries = SubscriptionTable<std::unique_ptr<backend_kit::LiveQuery>>;

LiveQueries& liveQueries() {
  // Created on first use and never deleted.
  static auto* all = new LiveQueries();
  return *all;
}

// Stopping waits for the query's thread; do it off the UI thread.
void stopLater(std::unique_ptr<backend_kit::LiveQuery> query) {
  if (!query) return;
  // A shared_ptr lets the submitted task own the query until the worker has stopped it.
  auto shared = std::shared_ptr<backend_kit::LiveQuery>(std::move(query));
  BackendHost::instance().workers().submit([shared] { shared->stop(); });
}

void stopAll(void* messenger) {
  // The engine is going away: stop here, so no event is sent after shutdown.
  for (auto& query : liveQueries().takeAll(static_cast<TovelaMessengerRef>(messenger))) {
    // Stopped synchronously, unlike stopLater, so each query has ended when this callback returns.
    query->stop();
  }
}

template <typename Work>
void runOnWorker(Responder& responder, Work work) {
  BackendHost::instance().workers().submit(
      [work = std::move(work), responder = std::make_shared<Responder>(std::move(responder))] {
        try {
          responder->success(work());
        } catch (const BackendError& error) {
          replyError(*responder, error);
        }
      });
}

void handleCall(TovelaMessengerRef messenger, const codec::MethodCall& call, Responder& responder) {
  try {
    // Arguments are parsed on the calling thread. std::invalid_argument from that parsing is not
    // caught here and becomes an "invalid-argument" reply in dispatch; BackendError is answered by
    // replyError.
    const auto client = BackendHost::instance().client(ErrorDomain::Database);
    const codec::Value& arguments = call.arguments;
    if (call.method == "query") {
      const auto query = queryFromValue(arguments);
      runOnWorker(responder, [client, query] { return documentsValue(client->runQuery(query)); });
    } else if (call.method == "add") {
      const std::string collection = requireString(arguments, "collection");
      // A missing "writes" is passed as a default Value, which writesFromValue rejects unless it
      // is a list.
      const auto writes =
          writesFromValue(arguments.find("writes") ? *arguments.find("writes") : codec::Value());
      runOnWorker(responder, [client, collection, writes] {
        return documentValue(client->add(collection, writes));
      });
    } else if (call.method == "update") {
      const std::string collection = requireString(arguments, "collection");
      const std::string id = requireString(arguments, "id");
      const auto writes =
          writesFromValue(arguments.find("writes") ? *arguments.find("writes") : codec::Value());
      runOnWorker(responder, [client, collection, id, writes] {
        return documentValue(client->update(collection, id, writes));
      });
    } else if (call.method == "listen") {
      const std::string channel = requireString(arguments, "channel");
      const codec::Value* queryArgument = arguments.find("query");
      const auto query = queryFromValue(queryArgument ? *queryArgument : codec::Value());
      // Any earlier subscription on the same channel is stopped first, so listening again replaces
      // the earlier stream.
      stopLater(liveQueries().take(messenger, channel));
      auto live = client->listen(
          query,
          [messenger, channel](std::vector<backend_kit::Document> documents) {
            sendEvent(messenger, channel, codec::MethodReply::success(documentsValue(documents)));
          },
          [messenger, channel](const BackendError& error) {
            sendEvent(messenger, channel, errorEvent(error));
          });
      // Whatever entry replace hands back is stopped as well.
      stopLater(liveQueries().replace(messenger, channel, std::move(live)));
      // The call succeeds once the subscription is stored; snapshots arrive later on the channel.
      responder.success();
    } else if (call.method == "cancelListen") {
      // An unknown channel gives a null query, which stopLater ignores; the call still succeeds.
      stopLater(liveQueries().take(messenger, requireString(arguments, "channel")));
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

extern "C" void DocumentDatabasePluginRegisterWithRegistrar(TovelaRegistrarRef registrar) {
  TovelaMessengerRef messenger = TovelaRegistrarGetMessenger(registrar);
  tovela::plugins::setMethodHandler(
      messenger, tovela::channels::kDocumentDatabase,
      [messenger](const tovela::codec::MethodCall& call, tovela::plugins::Responder& responder) {
        tovela::plugins::handleCall(messenger, call, responder);
      });
  // stopAll receives the messenger as its data and stops only that messenger's live queries.
  TovelaRegistrarSetShutdownCallback(registrar, &tovela::plugins::stopAll, messenger);
}
