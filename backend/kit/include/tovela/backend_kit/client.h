// The protocol client of the backend service.
//
// One BackendClient serves one project. Its calls block until the service has
// answered, so callers run them on worker threads (a ThreadPool); any number of
// threads may call at once. Every failure throws BackendError: authentication
// calls with the "auth" tag, document calls with the "database" tag.
//
// The signed-in session is kept in the SessionStore and read back when the client
// is made, so a signed-in person stays signed in across runs. A session the
// service no longer accepts ("unauthenticated") is dropped, which counts as a
// sign-out.
//
// Sign-in state listeners run on the thread whose call changed the state, after
// the change, outside the client's lock, in the order of the changes.
//
// Create clients with std::make_shared: live queries keep their client alive.
#ifndef TOVELA_BACKEND_KIT_CLIENT_H_
#define TOVELA_BACKEND_KIT_CLIENT_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tovela/backend_kit/documents.h"
#include "tovela/backend_kit/error.h"
#include "tovela/backend_kit/http.h"
#include "tovela/backend_kit/options.h"
#include "tovela/backend_kit/session_store.h"

namespace tovela::backend_kit {

struct User {
  std::string uid;
  std::optional<std::string> email;
  friend bool operator==(const User&, const User&) = default;
};

class LiveQuery;

// How a live query waits before it connects again after losing its stream.
struct ReconnectPolicy {
  std::chrono::milliseconds firstDelay{250};
  std::chrono::milliseconds maxDelay{8000};
};

class BackendClient : public std::enable_shared_from_this<BackendClient> {
 public:
  // Throws BackendError (tag "core") when the options name no usable service.
  BackendClient(BackendOptions options, std::shared_ptr<HttpTransport> transport,
                std::shared_ptr<SessionStore> store);
  BackendClient(const BackendClient&) = delete;
  BackendClient& operator=(const BackendClient&) = delete;
  ~BackendClient();

  const BackendOptions& options() const { return options_; }

  // Authentication.
  std::optional<User> currentUser() const;
  User signIn(const std::string& email, const std::string& password);
  User createUser(const std::string& email, const std::string& password);
  // Always ends signed out; the service is asked to revoke the session, and a
  // service that cannot be reached does not keep the person signed in.
  void signOut();

  using AuthStateListener = std::function<void(const std::optional<User>&)>;
  uint64_t addAuthStateListener(AuthStateListener listener);
  void removeAuthStateListener(uint64_t id);

  // Documents.
  std::vector<Document> runQuery(const Query& query);
  Document add(const std::string& collection, const std::vector<FieldWrite>& writes);
  Document update(const std::string& collection, const std::string& id,
                  const std::vector<FieldWrite>& writes);

  using SnapshotCallback = std::function<void(std::vector<Document>)>;
  using ErrorCallback = std::function<void(const BackendError&)>;
  // Starts a live query on a thread of its own. `onSnapshot` gets the first
  // snapshot and one more after each change of the result (also after a
  // reconnection, when the result changed meanwhile); `onError` gets a failure
  // that ends the query (a refusal), after which nothing more is delivered. Lost
  // connections are retried with back-off and do not count as failures. Both run
  // on the query's thread; stopping the query waits for a running callback.
  std::unique_ptr<LiveQuery> listen(Query query, SnapshotCallback onSnapshot, ErrorCallback onError,
                                    ReconnectPolicy policy = {});

 private:
  friend class LiveQuery;
  struct Session {
    User user;
    std::string token;
  };

  HttpRequest makeRequest(const std::string& method, const std::string& path,
                          const std::string& body, bool withSession) const;
  // Sends and returns the parsed JSON text of a 200 answer; throws otherwise.
  std::string call(ErrorDomain domain, const std::string& method, const std::string& path,
                   const std::string& body, bool withSession);
  User startSession(ErrorDomain domain, const std::string& path, const std::string& email,
                    const std::string& password);
  void setSession(std::optional<Session> session);
  std::optional<std::string> sessionToken() const;
  // Called when the service rejected the session `token`.
  void dropSession(const std::string& token);
  [[noreturn]] void throwServiceError(ErrorDomain domain, const HttpResponse& response,
                                      const std::optional<std::string>& token);

  BackendOptions options_;
  std::string baseUrl_;
  std::shared_ptr<HttpTransport> transport_;
  std::shared_ptr<SessionStore> store_;

  mutable std::mutex mutex_;
  std::optional<Session> session_;
  uint64_t nextListenerId_ = 1;
  std::map<uint64_t, AuthStateListener> listeners_;
  std::mutex notifyMutex_;  // keeps listener calls in the order of the changes
};

// A running live query. Destroying it (or stop()) ends it: no callback runs after
// stop() has returned, which takes at most about half a second (the query's
// thread finishes by itself later when its transport is slow to notice). Do not
// stop a query from inside its own callbacks.
class LiveQuery {
 public:
  ~LiveQuery();
  void stop();

 private:
  friend class BackendClient;
  struct State;
  explicit LiveQuery(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

}  // namespace tovela::backend_kit

#endif  // TOVELA_BACKEND_KIT_CLIENT_H_
