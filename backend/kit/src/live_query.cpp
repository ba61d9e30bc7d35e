// Live queries: a thread per query follows the service's event stream and
// connects again with back-off until the query is refused or stopped.
//
// One connection ends in one of three ways, each its own kind: the stream ends
// (the service closed it, or stop() cancelled it), a TransportError (the
// connection broke, or the service had passing trouble: connect again), or a
// BackendError (the service refused the query: it ends with that error).
#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "json_values.h"
#include "protocol.h"
#include "tovela/backend_kit/client.h"
#include "tovela/backend_kit/event_stream_parser.h"

namespace tovela::backend_kit {

namespace {

// The waits between connections: the first delay, doubled after each attempt up
// to the longest; the first again once a connection has brought a snapshot.
class Backoff {
 public:
  explicit Backoff(ReconnectPolicy policy) : policy_(policy), next_(policy.firstDelay) {}
  void reset() { next_ = policy_.firstDelay; }
  std::chrono::milliseconds next() {
    const auto delay = next_;
    next_ = std::min(next_ * 2, policy_.maxDelay);
    return delay;
  }

 private:
  ReconnectPolicy policy_;
  std::chrono::milliseconds next_;
};

// What stop() must reach on a query's thread: the stopped flag, the open stream
// (to cancel it), a callback in progress (to wait for it) and the thread's end (to
// join it). One lock guards them; one condition announces every change.
class StopControl {
 public:
  // While it lives, stop() cancels the stream. Nothing is kept when the query
  // was stopped before; kept() says so.
  class Attachment {
   public:
    Attachment(StopControl& control, HttpStream& stream)
        : control_(control), kept_(control.attach(stream)) {}
    Attachment(const Attachment&) = delete;
    Attachment& operator=(const Attachment&) = delete;
    ~Attachment() {
      if (kept_) control_.detach();
    }
    bool kept() const { return kept_; }

   private:
    StopControl& control_;
    bool kept_;
  };

  // False at once when stopped, or as soon as stop() is called during the wait.
  bool sleepUnlessStopped(std::chrono::milliseconds delay) {
    std::unique_lock lock(mutex_);
    return !changed_.wait_for(lock, delay, [this] { return stopped_; });
  }

  // Runs `callback` unless stopped; stop() does not return while it runs.
  void runUnlessStopped(const std::function<void()>& callback) {
    {
      std::lock_guard lock(mutex_);
      if (stopped_) return;
      inCallback_ = true;
    }
    struct Returned {
      StopControl& control;
      ~Returned() {
        std::lock_guard lock(control.mutex_);
        control.inCallback_ = false;
        control.changed_.notify_all();
      }
    } returned{*this};
    callback();
  }

  void markFinished() {
    std::lock_guard lock(mutex_);
    finished_ = true;
    changed_.notify_all();
  }

  // Sets the flag and cancels the open stream; waits up to `bound` for the
  // thread's end, and for a running callback however long it takes. Returns
  // whether the thread has ended.
  bool stop(std::chrono::milliseconds bound) {
    std::unique_lock lock(mutex_);
    stopped_ = true;
    if (stream_ != nullptr) stream_->cancel();
    changed_.notify_all();
    const bool finished = changed_.wait_for(lock, bound, [this] { return finished_; });
    changed_.wait(lock, [this] { return !inCallback_; });
    return finished;
  }

 private:
  bool attach(HttpStream& stream) {
    std::lock_guard lock(mutex_);
    if (!stopped_) stream_ = &stream;
    return !stopped_;
  }
  void detach() {
    std::lock_guard lock(mutex_);
    stream_ = nullptr;
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  bool stopped_ = false;
  bool inCallback_ = false;
  bool finished_ = false;
  HttpStream* stream_ = nullptr;
};

}  // namespace

struct LiveQuery::State {
  State(std::shared_ptr<BackendClient> client, Query query,
        BackendClient::SnapshotCallback onSnapshot, BackendClient::ErrorCallback onError,
        ReconnectPolicy policy)
      : client(std::move(client)),
        query(std::move(query)),
        onSnapshot(std::move(onSnapshot)),
        onError(std::move(onError)),
        backoff(policy) {}

  // The query's thread; its one way out is a stop or a refusal.
  void run() {
    try {
      do {
        try {
          followOneConnection();
        } catch (const TransportError&) {
          // Lost, or passing trouble: connect again after the back-off.
        }
      } while (control.sleepUnlessStopped(backoff.next()));
    } catch (const BackendError& refusal) {
      control.runUnlessStopped([&] { onError(refusal); });
    }
    control.markFinished();
  }

  // Returns when the stream ends: the service closed it, or stop() cancelled it.
  void followOneConnection() {
    const auto token = client->sessionToken();
    if (!token) {
      throw BackendError(ErrorDomain::Database, "unauthenticated", "Nobody is signed in.");
    }
    const std::unique_ptr<HttpStream> stream = open();
    const StopControl::Attachment attachment(control, *stream);
    if (!attachment.kept()) return;
    if (stream->status() != 200) {
      std::string body;
      while (auto piece = stream->read()) body += *piece;
      fail(errorFromBody(ErrorDomain::Database, stream->status(), body), *token);
    }
    EventStreamParser parser;
    while (auto piece = stream->read()) {
      for (const ServerEvent& event : parser.feed(*piece)) handle(event, *token);
    }
  }

  std::unique_ptr<HttpStream> open() {
    try {
      return client->transport_->openStream(client->makeRequest(
          "POST", collectionPath(query.collection) + "/listen", queryToJson(query).dump(), true));
    } catch (const TransportError&) {
      throw;
    } catch (const std::exception& error) {
      throw BackendError(ErrorDomain::Database, "invalid-argument", error.what());
    }
  }

  void handle(const ServerEvent& event, const std::string& token) {
    if (event.type == "snapshot") {
      deliver(snapshotDocuments(event));
    } else if (event.type == "error") {
      fail(errorFromBody(ErrorDomain::Database, 200, event.data), token);
    }
  }

  std::vector<Document> snapshotDocuments(const ServerEvent& event) const {
    try {
      return documentsFromBody(query.collection, event.data);
    } catch (const std::exception& error) {
      // A garbled event: start over with a fresh snapshot.
      throw TransportError(std::string("unreadable snapshot: ") + error.what());
    }
  }

  // A snapshot proves the connection works; one equal to the last delivered (as
  // the first after a reconnection often is) is not delivered again.
  void deliver(std::vector<Document> documents) {
    backoff.reset();
    if (last == documents) return;
    last = documents;
    control.runUnlessStopped([&] { onSnapshot(std::move(documents)); });
  }

  // Passing trouble is retried; anything else refuses the query, and a rejected
  // session is also dropped from the client.
  [[noreturn]] void fail(BackendError error, const std::string& token) {
    if (!isPermanent(error.code())) throw TransportError(error.what());
    if (error.code() == "unauthenticated") client->dropSession(token);
    throw error;
  }

  const std::shared_ptr<BackendClient> client;
  const Query query;
  const BackendClient::SnapshotCallback onSnapshot;
  const BackendClient::ErrorCallback onError;
  Backoff backoff;
  std::optional<std::vector<Document>> last;  // the snapshot delivered last
  StopControl control;
  std::thread thread;
};

std::unique_ptr<LiveQuery> BackendClient::listen(Query query, SnapshotCallback onSnapshot,
                                                 ErrorCallback onError, ReconnectPolicy policy) {
  auto state = std::make_shared<LiveQuery::State>(
      shared_from_this(), std::move(query), std::move(onSnapshot), std::move(onError), policy);
  state->thread = std::thread([state] { state->run(); });
  return std::unique_ptr<LiveQuery>(new LiveQuery(std::move(state)));
}

LiveQuery::LiveQuery(std::shared_ptr<State> state) : state_(std::move(state)) {}

LiveQuery::~LiveQuery() {
  stop();
}

void LiveQuery::stop() {
  if (!state_) return;
  // A cancelled socket read returns at once. Some transports only notice the
  // cancellation with the stream's next event (a heartbeat at the latest): the
  // thread is then left to end by itself, holding its own state.
  if (state_->control.stop(std::chrono::milliseconds(500))) {
    state_->thread.join();
  } else {
    state_->thread.detach();
  }
  state_.reset();
}

}  // namespace tovela::backend_kit
