// Live queries over scripted streams: snapshots in order, reconnection after
// passing trouble, refusals that end the query, and stopping.
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include "tovela/backend_kit/client.h"

namespace tovela::backend_kit {
namespace {

using namespace std::chrono_literals;

constexpr auto kBound = 120s;  // only a hang reaches it, even on a loaded machine
constexpr ReconnectPolicy kQuickRetries{1ms, 4ms};

// What one scripted connection does: its status, the pieces of its body, and how it
// ends once they are read.
struct Connection {
  enum class End { Closes, Breaks, Holds };  // Holds: until cancelled
  int status = 200;
  std::vector<std::string> pieces;
  End end = End::Holds;
  bool unreachable = false;  // openStream() throws
};

std::string snapshot(const std::string& names) {
  std::string documents;
  for (char name : names) {
    if (!documents.empty()) documents += ",";
    documents += std::string(R"({"id":")") + name + R"(","fields":{}})";
  }
  return "event: snapshot\ndata: {\"documents\":[" + documents + "]}\n\n";
}

std::string errorEvent(const std::string& code) {
  return "event: error\ndata: {\"error\":{\"code\":\"" + code + "\",\"message\":\"m\"}}\n\n";
}

std::string errorBody(const std::string& code) {
  return R"({"error":{"code":")" + code + R"(","message":"m"}})";
}

class ScriptedStream : public HttpStream {
 public:
  explicit ScriptedStream(Connection script) : script_(std::move(script)) {}
  int status() const override { return script_.status; }
  const HttpHeaders& headers() const override { return headers_; }
  std::optional<std::string> read() override {
    std::unique_lock lock(mutex_);
    if (cancelled_) return std::nullopt;
    if (next_ < script_.pieces.size()) return script_.pieces[next_++];
    if (script_.end == Connection::End::Breaks) throw TransportError("connection reset");
    if (script_.end == Connection::End::Holds) {
      cancelledChanged_.wait(lock, [&] { return cancelled_; });
    }
    return std::nullopt;
  }
  void cancel() override {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    cancelledChanged_.notify_all();
  }

 private:
  Connection script_;
  HttpHeaders headers_;
  size_t next_ = 0;
  std::mutex mutex_;
  std::condition_variable cancelledChanged_;
  bool cancelled_ = false;
};

// Answers listen requests with the scripted connections in turn; once they are
// used up, with connections that hold until cancelled.
class ScriptedStreams : public HttpTransport {
 public:
  explicit ScriptedStreams(std::vector<Connection> script)
      : script_(script.begin(), script.end()) {}
  std::unique_ptr<HttpStream> openStream(const HttpRequest& request) override {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    Connection next;
    if (!script_.empty()) {
      next = std::move(script_.front());
      script_.pop_front();
    }
    if (next.unreachable) throw TransportError("connection refused");
    return std::make_unique<ScriptedStream>(std::move(next));
  }
  size_t opened() {
    std::lock_guard lock(mutex_);
    return requests_.size();
  }

 private:
  std::mutex mutex_;
  std::deque<Connection> script_;
  std::vector<HttpRequest> requests_;
};

// A live query's callbacks as text: "a,b" for a snapshot, "error: ..." for an error.
class CallbackLog {
 public:
  BackendClient::SnapshotCallback onSnapshot() {
    return [this](std::vector<Document> documents) {
      std::string ids;
      for (const auto& document : documents) ids += (ids.empty() ? "" : ",") + document.id;
      add(ids);
    };
  }
  BackendClient::ErrorCallback onError() {
    return [this](const BackendError& error) { add(std::string("error: ") + error.what()); };
  }
  // Waits until `count` callbacks have run; returns all of them so far.
  std::vector<std::string> waitFor(size_t count) {
    std::unique_lock lock(mutex_);
    EXPECT_TRUE(changed_.wait_for(lock, kBound, [&] { return entries_.size() >= count; }))
        << "only " << entries_.size() << " callbacks";
    return entries_;
  }

 private:
  void add(std::string entry) {
    std::lock_guard lock(mutex_);
    entries_.push_back(std::move(entry));
    changed_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> entries_;
};

class LiveQueryTest : public ::testing::Test {
 protected:
  // A client signed in as "u1" over `transport`.
  std::shared_ptr<BackendClient> signedInClient(std::shared_ptr<HttpTransport> transport) {
    store_->save("tovela-test", R"({"user":{"uid":"u1"},"token":"t1"})");
    return std::make_shared<BackendClient>(
        BackendOptions{"tvk_TestKey0000000000000000000000000000", "app", "sender", "tovela-test",
                       "127.0.0.1:8787", "bucket"},
        std::move(transport), store_);
  }
  static Query families() { return {"families", {}, std::nullopt, std::nullopt}; }

  std::shared_ptr<SessionStore> store_ = makeMemorySessionStore();
};

TEST_F(LiveQueryTest, DeliversSnapshotsInOrderAndNoneTwiceAcrossAReconnection) {
  auto transport = std::make_shared<ScriptedStreams>(std::vector<Connection>{
      {200, {snapshot(""), snapshot("a"), snapshot("ab")}, Connection::End::Breaks},
      // The service sends the current result first: unchanged, so not delivered again.
      {200, {snapshot("ab"), snapshot("b")}, Connection::End::Holds},
  });
  CallbackLog log;
  auto live =
      signedInClient(transport)->listen(families(), log.onSnapshot(), log.onError(), kQuickRetries);
  EXPECT_EQ(log.waitFor(4), (std::vector<std::string>{"", "a", "a,b", "b"}));
  EXPECT_EQ(transport->opened(), 2u);
}

// How the first connection ends decides: passing trouble brings a second one, whose
// snapshot arrives; a refusal ends the query with its error and no second one.
TEST_F(LiveQueryTest, ConnectsAgainAfterPassingTroubleAndEndsAtARefusal) {
  const std::string refusal = "error: [database/permission-denied] m";
  struct Case {
    const char* name;
    Connection first;
    std::vector<std::string> callbacks;
    size_t connections;
  };
  const Case cases[] = {
      {"unreachable", {200, {}, Connection::End::Closes, true}, {"x"}, 2},
      {"broken at once", {200, {}, Connection::End::Breaks}, {"x"}, 2},
      {"closed by the service", {200, {snapshot("")}, Connection::End::Closes}, {"", "x"}, 2},
      {"service unavailable", {503, {errorBody("unavailable")}, Connection::End::Closes}, {"x"}, 2},
      {"error body cut short", {500, {"{\"err"}, Connection::End::Breaks}, {"x"}, 2},
      {"busy", {200, {errorEvent("resource-exhausted")}}, {"x"}, 2},
      {"garbled snapshot", {200, {"event: snapshot\ndata: {\"docu\n\n"}}, {"x"}, 2},
      {"refused at once",
       {403, {errorBody("permission-denied")}, Connection::End::Closes},
       {refusal},
       1},
      {"refused later",
       {200, {snapshot("a"), errorEvent("permission-denied"), snapshot("b")}},
       {"a", refusal},
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto transport = std::make_shared<ScriptedStreams>(
        std::vector<Connection>{c.first, {200, {snapshot("x")}, Connection::End::Holds}});
    CallbackLog log;
    auto live = signedInClient(transport)->listen(families(), log.onSnapshot(), log.onError(),
                                                  kQuickRetries);
    EXPECT_EQ(log.waitFor(c.callbacks.size()), c.callbacks);
    live->stop();
    EXPECT_EQ(log.waitFor(c.callbacks.size()), c.callbacks);
    EXPECT_EQ(transport->opened(), c.connections);
  }
}

TEST_F(LiveQueryTest, ASessionTheServiceRejectsIsDroppedAndEndsTheQuery) {
  auto transport = std::make_shared<ScriptedStreams>(
      std::vector<Connection>{{401, {errorBody("unauthenticated")}, Connection::End::Closes}});
  auto client = signedInClient(transport);
  CallbackLog log;
  auto live = client->listen(families(), log.onSnapshot(), log.onError(), kQuickRetries);
  EXPECT_EQ(log.waitFor(1), (std::vector<std::string>{"error: [database/unauthenticated] m"}));
  EXPECT_EQ(client->currentUser(), std::nullopt);
}

TEST_F(LiveQueryTest, StopsPromptlyWhileReadingAndWhileWaitingToConnectAgain) {
  struct Case {
    const char* name;
    Connection only;
  };
  const Case cases[] = {
      {"reading", {200, {snapshot("a")}, Connection::End::Holds}},
      {"waiting", {200, {snapshot("a")}, Connection::End::Breaks}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A day between attempts: only a stop that cuts the wait short ends the query.
    auto transport = std::make_shared<ScriptedStreams>(std::vector<Connection>{c.only});
    auto client = signedInClient(transport);
    CallbackLog log;
    auto live = client->listen(families(), log.onSnapshot(), log.onError(), {24h, 24h});
    const std::weak_ptr<BackendClient> watched = client;
    client.reset();
    log.waitFor(1);
    auto stopping = std::async(std::launch::async, [&] { live->stop(); });
    EXPECT_EQ(stopping.wait_for(kBound), std::future_status::ready);
    // The query's thread holds its client until it ends; stop() may leave a thread
    // behind that its transport is slow to release, but not this one.
    const auto end = std::chrono::steady_clock::now() + kBound;
    while (!watched.expired() && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(watched.expired()) << "the query's thread still runs";
  }
}

TEST_F(LiveQueryTest, StopWaitsForARunningCallbackAndNoneRunsAfterIt) {
  auto transport = std::make_shared<ScriptedStreams>(
      std::vector<Connection>{{200, {snapshot("a"), snapshot("b")}, Connection::End::Holds}});
  std::promise<void> entered;
  std::promise<void> release;
  std::vector<std::string> seen;
  auto live = signedInClient(transport)->listen(
      families(),
      [&](std::vector<Document> documents) {
        seen.push_back(documents.at(0).id);
        if (seen.size() == 1) {
          entered.set_value();
          release.get_future().wait_for(kBound);
        }
      },
      [](const BackendError&) {}, kQuickRetries);
  ASSERT_EQ(entered.get_future().wait_for(kBound), std::future_status::ready);
  auto stopping = std::async(std::launch::async, [&] { live->stop(); });
  // Not while the callback runs, not even after the half second that stop() gives a
  // slow transport: a callback must not outlive the query.
  EXPECT_EQ(stopping.wait_for(1s), std::future_status::timeout);
  release.set_value();
  ASSERT_EQ(stopping.wait_for(kBound), std::future_status::ready);
  EXPECT_EQ(seen, std::vector<std::string>{"a"});
}

}  // namespace
}  // namespace tovela::backend_kit
