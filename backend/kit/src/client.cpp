#include "tovela/backend_kit/client.h"

#include <condition_variable>
#include <thread>

#include <nlohmann/json.hpp>

#include "json_values.h"
#include "tovela/backend_kit/error.h"
#include "tovela/backend_kit/event_stream_parser.h"

namespace tovela::backend_kit {

using nlohmann::json;

namespace {

std::string percentEncodeSegment(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      static const char* hex = "0123456789ABCDEF";
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string collectionPath(const std::string& collection) {
  return "/v1/collections/" + percentEncodeSegment(collection);
}

User userFromJson(const json& j) {
  User user;
  user.uid = j.at("uid").get<std::string>();
  if (j.contains("email") && j.at("email").is_string() &&
      !j.at("email").get<std::string>().empty()) {
    user.email = j.at("email").get<std::string>();
  }
  return user;
}

// Errors that retrying cannot cure: a live query stops at them.
bool isPermanent(const std::string& code) {
  return code != "unavailable" && code != "resource-exhausted" && code != "internal" &&
         code != "unknown";
}

BackendError errorFromBody(ErrorDomain domain, int status, const std::string& body) {
  std::string code;
  std::string message;
  try {
    const json parsed = json::parse(body);
    const json& error = parsed.at("error");
    if (error.contains("code") && error.at("code").is_string()) code = error.at("code");
    if (error.contains("message") && error.at("message").is_string()) message = error.at("message");
  } catch (const std::exception&) {
  }
  if (message.empty()) message = "The service answered with status " + std::to_string(status) + ".";
  return BackendError(domain, code, message);
}

BackendError unreachable(ErrorDomain domain, const std::exception& cause) {
  return BackendError(domain, "unavailable",
                      std::string("The backend service cannot be reached: ") + cause.what());
}

}  // namespace

BackendClient::BackendClient(BackendOptions options, std::shared_ptr<HttpTransport> transport,
                             std::shared_ptr<SessionStore> store)
    : options_(std::move(options)), transport_(std::move(transport)), store_(std::move(store)) {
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
  if (error.code() == "unauthenticated" && token) dropSession(*token);
  throw error;
}

std::string BackendClient::call(ErrorDomain domain, const std::string& method,
                                const std::string& path, const std::string& body,
                                bool withSession) {
  const auto token = withSession ? sessionToken() : std::nullopt;
  if (withSession && !token && domain == ErrorDomain::Database) {
    throw BackendError(domain, "unauthenticated", "Nobody is signed in.");
  }
  HttpResponse response;
  try {
    response = transport_->send(makeRequest(method, path, body, withSession));
  } catch (const TransportError& error) {
    throw unreachable(domain, error);
  } catch (const std::invalid_argument& error) {
    throw BackendError(domain, "invalid-argument", error.what());
  }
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
  if (!sessionToken()) return;
  try {
    call(ErrorDomain::Authentication, "POST", "/v1/accounts/sign-out", "{}", true);
  } catch (const BackendError&) {
    // Signed out here in any case; the service lets the session expire.
  }
  setSession(std::nullopt);
}

void BackendClient::setSession(std::optional<Session> session) {
  std::lock_guard order(notifyMutex_);
  std::optional<User> before;
  std::optional<User> after;
  std::vector<AuthStateListener> listeners;
  {
    std::lock_guard lock(mutex_);
    if (session_) before = session_->user;
    session_ = session;
    if (session_) after = session_->user;
    for (const auto& [id, listener] : listeners_) listeners.push_back(listener);
  }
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
  if (before == after) return;
  for (const auto& listener : listeners) listener(after);
}

void BackendClient::dropSession(const std::string& token) {
  {
    std::lock_guard lock(mutex_);
    if (!session_ || session_->token != token) return;
  }
  setSession(std::nullopt);
}

uint64_t BackendClient::addAuthStateListener(AuthStateListener listener) {
  std::lock_guard lock(mutex_);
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
    body = queryToJson(query).dump();
  } catch (const std::exception& error) {
    throw BackendError(ErrorDomain::Database, "invalid-argument", error.what());
  }
  const std::string answer =
      call(ErrorDomain::Database, "POST", collectionPath(query.collection) + "/query", body, true);
  std::vector<Document> documents;
  try {
    const json parsed = json::parse(answer);
    for (const auto& item : parsed.at("documents")) {
      documents.push_back(documentFromJson(query.collection, item));
    }
  } catch (const std::exception& error) {
    throw BackendError(ErrorDomain::Database, "internal",
                       std::string("The service's answer could not be read: ") + error.what());
  }
  return documents;
}

namespace {

Document writeAnswer(const std::string& collection, const std::string& answer) {
  try {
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

// --- live queries ---

struct LiveQuery::State {
  std::shared_ptr<BackendClient> client;
  Query query;
  BackendClient::SnapshotCallback onSnapshot;
  BackendClient::ErrorCallback onError;
  ReconnectPolicy policy;

  std::mutex mutex;
  std::condition_variable wake;
  bool stopped = false;
  HttpStream* stream = nullptr;  // the open stream, for stop()
  std::mutex callbackMutex;      // held while a callback runs
  bool finished = false;         // run() has returned
  std::condition_variable finishedChanged;
  std::thread thread;

  bool isStopped() {
    std::lock_guard lock(mutex);
    return stopped;
  }

  void deliverError(const BackendError& error) {
    std::lock_guard lock(callbackMutex);
    if (!isStopped()) onError(error);
  }

  void deliverSnapshot(std::vector<Document> documents) {
    std::lock_guard lock(callbackMutex);
    if (!isStopped()) onSnapshot(std::move(documents));
  }

  // One connection; returns true when the query should connect again.
  bool connectOnce(std::optional<std::vector<Document>>& last, bool& gotSnapshot) {
    const auto token = client->sessionToken();
    if (!token) {
      deliverError(BackendError(ErrorDomain::Database, "unauthenticated", "Nobody is signed in."));
      return false;
    }
    std::unique_ptr<HttpStream> opened;
    try {
      opened = client->transport_->openStream(client->makeRequest(
          "POST", collectionPath(query.collection) + "/listen", queryToJson(query).dump(), true));
    } catch (const TransportError&) {
      return true;
    } catch (const std::exception& error) {
      deliverError(BackendError(ErrorDomain::Database, "invalid-argument", error.what()));
      return false;
    }
    {
      std::lock_guard lock(mutex);
      if (stopped) return false;
      stream = opened.get();
    }
    struct Detach {
      State* state;
      ~Detach() {
        std::lock_guard lock(state->mutex);
        state->stream = nullptr;
      }
    } detach{this};

    if (opened->status() != 200) {
      std::string body;
      try {
        while (auto piece = opened->read()) body += *piece;
      } catch (const TransportError&) {
        return true;
      }
      BackendError error = errorFromBody(ErrorDomain::Database, opened->status(), body);
      if (!isPermanent(error.code())) return true;
      if (error.code() == "unauthenticated") client->dropSession(*token);
      deliverError(error);
      return false;
    }
    EventStreamParser parser;
    try {
      while (auto piece = opened->read()) {
        for (const ServerEvent& event : parser.feed(*piece)) {
          if (event.type == "snapshot") {
            std::vector<Document> documents;
            try {
              const json parsed = json::parse(event.data);
              for (const auto& item : parsed.at("documents")) {
                documents.push_back(documentFromJson(query.collection, item));
              }
            } catch (const std::exception&) {
              return true;  // a garbled event: start over with a fresh snapshot
            }
            gotSnapshot = true;
            if (last && *last == documents) continue;  // nothing changed meanwhile
            last = documents;
            deliverSnapshot(std::move(documents));
          } else if (event.type == "error") {
            BackendError error = errorFromBody(ErrorDomain::Database, 200, event.data);
            if (!isPermanent(error.code())) return true;
            if (error.code() == "unauthenticated") client->dropSession(*token);
            deliverError(error);
            return false;
          }
        }
      }
    } catch (const TransportError&) {
    }
    return true;
  }

  void runAndFinish() {
    run();
    std::lock_guard lock(mutex);
    finished = true;
    finishedChanged.notify_all();
  }

  void run() {
    std::optional<std::vector<Document>> last;
    auto delay = policy.firstDelay;
    for (;;) {
      bool gotSnapshot = false;
      if (!connectOnce(last, gotSnapshot)) return;
      if (gotSnapshot) delay = policy.firstDelay;
      std::unique_lock lock(mutex);
      if (wake.wait_for(lock, delay, [this] { return stopped; })) return;
      delay = std::min(delay * 2, policy.maxDelay);
    }
  }
};

std::unique_ptr<LiveQuery> BackendClient::listen(Query query, SnapshotCallback onSnapshot,
                                                 ErrorCallback onError, ReconnectPolicy policy) {
  auto state = std::make_shared<LiveQuery::State>();
  state->client = shared_from_this();
  state->query = std::move(query);
  state->onSnapshot = std::move(onSnapshot);
  state->onError = std::move(onError);
  state->policy = policy;
  state->thread = std::thread([state] { state->runAndFinish(); });
  return std::unique_ptr<LiveQuery>(new LiveQuery(std::move(state)));
}

LiveQuery::LiveQuery(std::shared_ptr<State> state) : state_(std::move(state)) {}

LiveQuery::~LiveQuery() {
  stop();
}

void LiveQuery::stop() {
  if (!state_) return;
  {
    std::lock_guard lock(state_->mutex);
    state_->stopped = true;
    if (state_->stream) state_->stream->cancel();
  }
  state_->wake.notify_all();
  // A cancelled socket read returns at once. Some transports only notice the
  // cancellation with the stream's next event (a heartbeat at the latest): the
  // thread is then left to end by itself, holding its own state.
  bool finished = false;
  {
    std::unique_lock lock(state_->mutex);
    finished = state_->finishedChanged.wait_for(lock, std::chrono::milliseconds(500),
                                                [this] { return state_->finished; });
  }
  if (state_->thread.joinable()) {
    if (finished) {
      state_->thread.join();
    } else {
      state_->thread.detach();
    }
  }
  // Callbacks test the stopped flag under this lock: once it is free, none runs.
  { std::lock_guard wait(state_->callbackMutex); }
  state_.reset();
}

}  // namespace tovela::backend_kit
