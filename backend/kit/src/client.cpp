/*
 * Implements the client. Every request goes through call: it reads the session token, has
 * makeRequest add the project, key and optional bearer headers, sends over the transport, and
 * turns transport failures and non-200 answers into BackendError. Sign-in and sign-up share
 * startSession, which parses the answer and passes it to setSession. setSession is the only place
 * that replaces session_, and it writes or clears the store and notifies listeners. The
 * constructor reads a stored session back in the same JSON shape that setSession writes.
 */
#include "tovela/backend_kit/client.h"

#include <nlohmann/json.hpp>

#include "json_values.h"
#include "protocol.h"
#include "tovela/backend_kit/error.h"

namespace tovela::backend_kit {

using nlohmann::json;

namespace {

// A missing, non-string or empty email all leave email unset, so they compare equal under User's
// ==.
User userFromJson(const json& j) {
  User user;
  user.uid = j.at("uid").get<std::string>();
  if (j.contains("email") && j.at("email").is_string() &&
      !j.at("email").get<std::string>().empty()) {
    user.email = j.at("email").get<std::string>();
  }
  return user;
}

// The cause's own text is appended, and the code is always "unavailable" whatever the domain.
BackendError unreachable(ErrorDomain domain, const std::exception& cause) {
  return BackendError(domain, "unavailable",
                      std::string("The backend service cannot be reached: ") + cause.what());
}

}  // namespace

BackendClient::BackendClient(BackendOptions options, std::shared_ptr<HttpTransport> transport,
                             std::shared_ptr<SessionStore> store)
    : options_(std::move(options)), transport_(std::move(transport)), store_(std::move(store)) {
  // Checked before the store is touched, so bad options never read or clear a saved session.
  if (options_.apiKey.empty() || options_.projectId.empty()) {
    throw BackendError(ErrorDomain::Core, "invalid-options",
                       "The API key and the project id must not be empty.");
  }
  try {
    baseUrl_ = serviceBaseUrl(options_.authDomain);
  } catch (const std::invalid_argument& error) {
    throw BackendError(ErrorDomain::Core, "invalid-options",
                       std::string("The auth domain is not usable: ") + error.what());
  }
  // Saved text that fails to parse or lacks user.uid or token is cleared, so it is not tried again
  // next run. A parsed session with an empty token is ignored but left in the store.
  if (auto saved = store_->load(options_.projectId)) {
    try {
      const json parsed = json::parse(*saved);
      Session session{userFromJson(parsed.at("user")), parsed.at("token").get<std::string>()};
      if (!session.token.empty()) session_ = std::move(session);
    } catch (const std::exception&) {
      store_->clear(options_.projectId);
    }
  }
}

BackendClient::~BackendClient() = default;

HttpRequest BackendClient::makeRequest(const std::string& method, const std::string& path,
                                       const std::string& body, bool withSession) const {
  HttpRequest request;
  request.method = method;
  request.url = baseUrl_ + path;
  request.headers = {{"X-Tovela-Project", options_.projectId},
                     {"X-Tovela-Api-Key", options_.apiKey},
                     {"Accept", "application/json"}};
  // Content-Type is sent only when there is a body, which is why signOut sends "{}".
  if (!body.empty()) request.headers.emplace_back("Content-Type", "application/json");
  if (withSession) {
    if (auto token = sessionToken())
      request.headers.emplace_back("Authorization", "Bearer " + *token);
  }
  request.body = body;
  return request;
}

std::optional<std::string> BackendClient::sessionToken() const {
  std::lock_guard lock(mutex_);
  if (!session_) return std::nullopt;
  return session_->token;
}

void BackendClient::throwServiceError(ErrorDomain domain, const HttpResponse& response,
                                      const std::optional<std::string>& token) {
  BackendError error = errorFromBody(domain, response.status, response.body);
  // The session is dropped only when a token was sent and the service answered "unauthenticated";
  // dropSession checks that this token is still current.
  if (error.code() == "unauthenticated" && token) dropSession(*token);
  throw error;
}

std::string BackendClient::call(ErrorDomain domain, const std::string& method,
                                const std::string& path, const std::string& body,
                                bool withSession) {
  // The token is read here so throwServiceError can later compare the rejected token with the
  // current one.
  const auto token = withSession ? sessionToken() : std::nullopt;
  // Database calls with nobody signed in fail here without a request being sent. Authentication
  // calls go out without the header.
  if (withSession && !token && domain == ErrorDomain::Database) {
    throw BackendError(domain, "unauthenticated", "Nobody is signed in.");
  }
  HttpResponse response;
  try {
    response = transport_->send(makeRequest(method, path, body, withSession));
  } catch (const TransportError& error) {
    throw unreachable(domain, error);
  } catch (const std::invalid_argument& error) {
    // A std::invalid_argument thrown while sending becomes an "invalid-argument" error of the
    // caller's domain.
    throw BackendError(domain, "invalid-argument", error.what());
  }
  // Any status but 200, other 2xx codes included, is parsed as a service error.
  if (response.status != 200) throwServiceError(domain, response, token);
  return response.body;
}

std::optional<User> BackendClient::currentUser() const {
  std::lock_guard lock(mutex_);
  if (!session_) return std::nullopt;
  return session_->user;
}

User BackendClient::startSession(ErrorDomain domain, const std::string& path,
                                 const std::string& email, const std::string& password) {
  const std::string body = json{{"email", email}, {"password", password}}.dump();
  const std::string answer = call(domain, "POST", path, body, false);
  Session session;
  try {
    const json parsed = json::parse(answer);
    session.user = userFromJson(parsed.at("user"));
    session.token = parsed.at("token").get<std::string>();
  } catch (const std::exception& error) {
    throw BackendError(domain, "internal",
                       std::string("The service's answer could not be read: ") + error.what());
  }
  // The user is copied before the session is moved into setSession.
  const User user = session.user;
  setSession(std::move(session));
  return user;
}

User BackendClient::signIn(const std::string& email, const std::string& password) {
  return startSession(ErrorDomain::Authentication, "/v1/accounts/sign-in", email, password);
}

User BackendClient::createUser(const std::string& email, const std::string& password) {
  return startSession(ErrorDomain::Authentication, "/v1/accounts/sign-up", email, password);
}

void BackendClient::signOut() {
  // Without a session there is no request and no listener call.
  if (!sessionToken()) return;
  try {
    // A refusal or an unreachable service is swallowed, so the local session is cleared either
    // way.
    call(ErrorDomain::Authentication, "POST", "/v1/accounts/sign-out", "{}", true);
  } catch (const BackendError&) {
    // Signed out here in any case; the service lets the session expire.
  }
  setSession(std::nullopt);
}

void BackendClient::setSession(std::optional<Session> session) {
  // notifyMutex_ is held across the whole change and the listener calls. Two concurrent changes
  // therefore reach listeners in the order they were applied, while mutex_ is released before any
  // listener runs.
  std::lock_guard order(notifyMutex_);
  std::optional<User> before;
  std::optional<User> after;
  std::vector<AuthStateListener> listeners;
  {
    std::lock_guard lock(mutex_);
    if (session_) before = session_->user;
    session_ = session;
    if (session_) after = session_->user;
    // Listeners are copied under the lock so they can be called after mutex_ is released.
    for (const auto& [id, listener] : listeners_) listeners.push_back(listener);
  }
  // A failing store only loses persistence. session_ has already changed and listeners still run.
  try {
    if (session) {
      json saved{{"user", {{"uid", session->user.uid}}}, {"token", session->token}};
      if (session->user.email) saved["user"]["email"] = *session->user.email;
      store_->save(options_.projectId, saved.dump());
    } else {
      store_->clear(options_.projectId);
    }
  } catch (const std::exception&) {
    // Not kept across runs, but the session works for this run.
  }
  // Signing in again as the same user with a new token updates session_ and the store but notifies
  // nobody, because the User values compare equal.
  if (before == after) return;
  for (const auto& listener : listeners) listener(after);
}

void BackendClient::dropSession(const std::string& token) {
  {
    std::lock_guard lock(mutex_);
    // The token must still match. Example: a request sent with T1 is rejected after another thread
    // signed in and got T2; the T2 session stays.
    if (!session_ || session_->token != token) return;
  }
  setSession(std::nullopt);
}

uint64_t BackendClient::addAuthStateListener(AuthStateListener listener) {
  std::lock_guard lock(mutex_);
  // Ids start at 1 and only increase, so a removed id is never handed out again.
  const uint64_t id = nextListenerId_++;
  listeners_.emplace(id, std::move(listener));
  return id;
}

void BackendClient::removeAuthStateListener(uint64_t id) {
  std::lock_guard lock(mutex_);
  listeners_.erase(id);
}

std::vector<Document> BackendClient::runQuery(const Query& query) {
  std::string body;
  try {
    // Errors converting the query are reported before anything is sent.
    body = queryToJson(query).dump();
  } catch (const std::exception& error) {
    throw BackendError(ErrorDomain::Database, "invalid-argument", error.what());
  }
  const std::string answer =
      call(ErrorDomain::Database, "POST", collectionPath(query.collection) + "/query", body, true);
  try {
    // The query's collection is passed along so each returned Document carries it.
    return documentsFromBody(query.collection, answer);
  } catch (const std::exception& error) {
    throw BackendError(ErrorDomain::Database, "internal",
                       std::string("The service's answer could not be read: ") + error.what());
  }
}

namespace {

Document writeAnswer(const std::string& collection, const std::string& answer) {
  try {
    // The answer must be a JSON object holding a "document" member; anything else becomes
    // "internal".
    return documentFromJson(collection, json::parse(answer).at("document"));
  } catch (const std::exception& error) {
    throw BackendError(ErrorDomain::Database, "internal",
                       std::string("The service's answer could not be read: ") + error.what());
  }
}

std::string writeBody(const std::vector<FieldWrite>& writes) {
  try {
    return writesToJson(writes).dump();
  } catch (const std::exception& error) {
    throw BackendError(ErrorDomain::Database, "invalid-argument", error.what());
  }
}

}  // namespace

Document BackendClient::add(const std::string& collection, const std::vector<FieldWrite>& writes) {
  const std::string answer =
      call(ErrorDomain::Database, "POST", collectionPath(collection) + "/documents",
           writeBody(writes), true);
  return writeAnswer(collection, answer);
}

Document BackendClient::update(const std::string& collection, const std::string& id,
                               const std::vector<FieldWrite>& writes) {
  const std::string answer =
      call(ErrorDomain::Database, "PATCH",
           collectionPath(collection) + "/documents/" + percentEncodeSegment(id), writeBody(writes),
           true);
  return writeAnswer(collection, answer);
}

}  // namespace tovela::backend_kit
