// Service::handle in process, with its clock driven by hand, and the live hub beside it:
// the sign-in throttle under parallel attempts and against lock-outs, sign-ups and the
// hashing pool, and streams that end with their session.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <latch>
#include <thread>

#include <sqlite3.h>

#include "api_error.h"
#include "crypto.h"
#include "live_hub.h"
#include "service.h"
#include "store.h"
#include "tovela/backend_testing/request_bodies.h"
#include "tovela/backend_testing/test_data.h"

namespace tovela::backend {
namespace {

namespace fs = std::filesystem;
using backend_testing::inviteQuery;
using backend_testing::membersQuery;
using backend_testing::newFamily;
using nlohmann::json;

// A low hash cost, so that the many sign-ups and sign-ins here take little time; a test that needs
// hashes to overlap uses the default options.
ServiceOptions cheapHashing() {
  ServiceOptions o;
  o.hashCost = {1, 64 * 1024};
  return o;
}

// Threads and queue length for the HashingPool; PoolSize{1, 0} leaves one thread and no room to
// wait.
struct PoolSize {
  size_t threads = 4, queue = 16;
};

// A store in a fresh folder, its hub and a service on them, one project, and clocks
// (the throttles' and the sessions') that move only when the test says. Commits reach
// the hub as in the program; while they are held, the writer waits in the store's
// change listener.
class InProcessService {
 public:
  // Members are built in their declared order, so the clocks and the gate exist before store_,
  // hub_ and service_ take lambdas that read them. The throttle clock counts Clock ticks from
  // zero, the session clock whole seconds from the current system time; only advance moves either.
  explicit InProcessService(ServiceOptions options = cheapHashing(),
                            std::chrono::milliseconds heartbeat = std::chrono::seconds(15),
                            PoolSize pool = {}, StreamLimits limits = {})
      : folder_(backend_testing::uniqueTempFolder("tovela-handle")),
        hashing_(pool.threads, pool.queue),
        store_(folder_, 2),
        hub_(store_, heartbeat, limits, [this] { return sessionNow_.load(); }),
        service_(
            store_, hub_, hashing_, options,
            [this] { return Clock::time_point(Clock::duration(now_.load())); },
            [this] { return sessionNow_.load(); }) {
    // Runs for each commit on the writing thread. While holding_ is set it counts itself in held_,
    // wakes waitForAHeldCommit and blocks until releaseCommits; only then does the hub get the
    // commit.
    store_.setChangeListener([this](uint64_t seq, std::vector<DocChange> changes) {
      {
        std::unique_lock lock(gateMutex_);
        if (holding_) ++held_;
        gateChanged_.notify_all();
        gateChanged_.wait(lock, [&] { return !holding_; });
      }
      hub_.onCommit(seq, std::move(changes));
    });
    // Requests send key_ itself as the key of project "test"; the store is given only its hash.
    store_.addProject("test", secretHash(key_));
  }
  // Held commits are released first so that no writer stays blocked in the listener, and the
  // listener is cleared before the hub shuts down so that no commit reaches a stopped hub.
  ~InProcessService() {
    releaseCommits();
    store_.setChangeListener(nullptr);
    hub_.shutdown();
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }

  void holdCommits() {
    std::lock_guard lock(gateMutex_);
    holding_ = true;
  }
  // True once any commit has blocked; held_ only grows, so later calls stay true.
  bool waitForAHeldCommit(std::chrono::milliseconds bound) {
    std::unique_lock lock(gateMutex_);
    return gateChanged_.wait_for(lock, bound, [&] { return held_ > 0; });
  }
  void releaseCommits() {
    {
      std::lock_guard lock(gateMutex_);
      holding_ = false;
    }
    gateChanged_.notify_all();
  }

  // A null body sends an empty body, an empty token no Authorization value; the default address is
  // the one most tests share.
  Response call(const std::string& method, const std::string& target, const json& body,
                const std::string& token = "", const std::string& address = "10.0.0.1") {
    return service_.handle(Request{method, target, body.is_null() ? "" : body.dump(), "test", key_,
                                   token.empty() ? "" : "Bearer " + token, address});
  }
  Response signIn(const std::string& email, const std::string& password,
                  const std::string& address) {
    return call("POST", "/v1/accounts/sign-in", {{"email", email}, {"password", password}}, "",
                address);
  }
  struct Account {
    std::string uid, token;
  };
  // Throws on anything but 200, so a test fails at the sign-up that went wrong.
  Account signUp(const std::string& email, const std::string& password = "right-password") {
    Response r = call("POST", "/v1/accounts/sign-up", {{"email", email}, {"password", password}});
    if (r.status != 200) throw std::runtime_error("sign-up failed: " + r.body);
    const json j = json::parse(r.body);
    return {j["user"]["uid"], j["token"]};
  }
  Response addFamily(const Account& a, const std::string& code, const std::string& name = "Home") {
    return call("POST", "/v1/collections/families/documents", newFamily(a.uid, name, code),
                a.token);
  }
  Response query(const Account& a, const json& q) {
    return call("POST", "/v1/collections/families/query", q, a.token);
  }
  // Moves both clocks together. The session clock takes whole seconds only, each call truncated:
  // advancing 1500 ms adds 1.5 s to the throttle clock but 1 s to the session clock.
  void advance(Clock::duration d) {
    now_ += d.count();
    sessionNow_ += std::chrono::duration_cast<std::chrono::seconds>(d).count();
  }
  LiveHub& hub() { return hub_; }
  Store& store() { return store_; }
  std::string databasePath() const { return folder_ + "/tovela.db"; }
  HashingPool& hashing() { return hashing_; }

 private:
  const std::string key_ = generateApiKey();
  std::string folder_;
  HashingPool hashing_;
  std::atomic<Clock::rep> now_{0};
  std::atomic<int64_t> sessionNow_{systemSeconds()};
  std::mutex gateMutex_;
  std::condition_variable gateChanged_;
  bool holding_ = false;
  int held_ = 0;
  Store store_;
  LiveHub hub_;
  Service service_;
};

// Records what the hub sends to one stream, and counts the hub's heartbeat ticks.
class RecordingSink : public EventSink {
 public:
  // send and finish both go through record; only finish marks the stream ended.
  void send(EventPtr event) override { record(std::move(event), false); }
  void finish(EventPtr last) override { record(std::move(last), true); }
  // Only counts the tick; the time and event passed in are not kept.
  void tick(std::chrono::steady_clock::time_point, const EventPtr&) override {
    std::lock_guard lock(mutex_);
    ++ticks_;
    changed_.notify_all();
  }

  // The stream's last event once it has ended; nothing if it has not within the bound.
  std::optional<std::string> waitForEnd(std::chrono::milliseconds bound) {
    // Waits on the condition that record and tick signal; events_.back() is the event that finish
    // delivered.
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, bound, [&] { return ended_; })) return std::nullopt;
    return events_.back();
  }
  bool waitForEvents(size_t n, std::chrono::milliseconds bound) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, bound, [&] { return events_.size() >= n; });
  }
  size_t events() {
    std::lock_guard lock(mutex_);
    return events_.size();
  }
  // Until the hub has ticked `n` times, or the stream has ended.
  bool waitForTicks(size_t n, std::chrono::milliseconds bound) {
    std::unique_lock lock(mutex_);
    // Ending counts as done, so a test waiting for ticks does not sit out the whole bound once the
    // stream has ended.
    return changed_.wait_for(lock, bound, [&] { return ticks_ >= n || ended_; });
  }
  size_t ticks() {
    std::lock_guard lock(mutex_);
    return ticks_;
  }
  std::string event(size_t i) {
    std::lock_guard lock(mutex_);
    return events_.at(i);
  }
  // The hub's own copy of the latest event, while anything still holds it.
  std::weak_ptr<const std::string> latestSent() {
    // A weak reference, so the sink never keeps the hub's event alive; tests watch it expire.
    std::lock_guard lock(mutex_);
    return latest_;
  }

 private:
  // Copies the text into events_ and keeps only a weak reference to the shared event, so it is
  // freed once every holder lets go. ended_ stays true once set.
  void record(EventPtr event, bool last) {
    std::lock_guard lock(mutex_);
    latest_ = event;
    events_.push_back(*event);
    ended_ = ended_ || last;
    changed_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> events_;
  std::weak_ptr<const std::string> latest_;
  bool ended_ = false;
  size_t ticks_ = 0;
};

// Parses everything after the first "data: " as the event's JSON and counts its documents.
size_t documentsIn(const std::string& event) {
  const std::string data = event.substr(event.find("data: ") + 6);
  return json::parse(data)["documents"].size();
}

void execSql(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  // Waits up to ten seconds for locks that the service's own connections hold, instead of failing
  // at once.
  sqlite3_busy_timeout(db, 10000);
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
      << sqlite3_errmsg(db);
  sqlite3_close(db);
}

// How long a stream may take to show what the hub sent it: only a hang takes longer.
constexpr std::chrono::milliseconds kEventBound = std::chrono::seconds(120);

std::string codeOf(const Response& r) {
  // Parsed without exceptions: a body that is not JSON, or holds no error object, gives an empty
  // code, as a 200 does.
  const json j = json::parse(r.body, nullptr, false);
  return j.is_object() && j.contains("error") ? j["error"].value("code", "") : "";
}

// 24 threads sign in to one account from one address at once, one of them with the right password.
// Each outcome is either a checked password (ok or invalid-credential) or a hold, and at most five
// passwords get checked.
TEST(SignInThrottling, ParallelAttemptsCheckNoMorePasswordsThanTheLimit) {
  initCrypto();
  ServiceOptions options;  // real hashing, so that the attempts overlap
  InProcessService service(options);
  service.signUp("target@example.com");
  constexpr int kAttempts = 24;
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  std::vector<std::string> outcomes(kAttempts);
  for (int i = 0; i < kAttempts; ++i)
    threads.emplace_back([&, i] {
      // Every thread spins until all have started, so that the sign-ins overlap as far as
      // possible.
      ++ready;
      while (ready < kAttempts) std::this_thread::yield();
      // One of them knows the password.
      const Response r = service.signIn(
          "target@example.com", i == kAttempts / 2 ? "right-password" : "wrong", "10.0.0.9");
      // Each thread writes only its own slot, so `outcomes` needs no lock.
      outcomes[i] = r.status == 200 ? "ok" : codeOf(r);
    });
  for (auto& t : threads) t.join();
  int checked = 0, held = 0;
  for (const std::string& o : outcomes) {
    if (o == "ok" || o == "invalid-credential") ++checked;
    if (o == "too-many-requests") ++held;
  }
  EXPECT_LE(checked, 5);
  EXPECT_EQ(checked + held, kAttempts);
}

// Guesses come from one address and the owner's sign-ins from another; the owner must get in every
// time while the guesser's checked passwords stay between 5 and 29.
TEST(SignInThrottling, AGuesserElsewhereNeverLocksTheOwnerOut) {
  initCrypto();
  InProcessService service;
  service.signUp("owner@example.com");
  int ownerRefused = 0, guesses = 0;
  auto guess = [&](int i) {
    const Response r =
        service.signIn("owner@example.com", "guess" + std::to_string(i), "203.0.113.7");
    // Only guesses whose password was actually checked count; held ones come back as
    // too-many-requests.
    if (codeOf(r) == "invalid-credential") ++guesses;
  };
  // A burst of wrong passwords from one address, then one every three minutes for two
  // hours; the owner signs in from home right after each.
  for (int i = 0; i < 10; ++i) guess(i);
  // 40 rounds three minutes apart: two hours on the throttle clock.
  for (int i = 10; i < 50; ++i) {
    guess(i);
    if (service.signIn("owner@example.com", "right-password", "198.51.100.2").status != 200)
      ++ownerRefused;
    service.advance(std::chrono::minutes(3));
  }
  EXPECT_EQ(ownerRefused, 0);
  EXPECT_GE(guesses, 5);
  EXPECT_LT(guesses, 30);  // the guesser is slowed down
}

// With one hashing thread and no queue, the pool is full while `busy` holds that thread. Requests
// that hash get 503 with a one-second retry; the rest go on as usual, a sign-up for a taken e-mail
// included.
TEST(PasswordHashing, OnlyRequestsThatHashWaitForAFullPool) {
  initCrypto();
  InProcessService service(cheapHashing(), std::chrono::seconds(15), PoolSize{1, 0});
  const auto a = service.signUp("member@example.com");
  const json family = newFamily(a.uid, "F", "TVL-HASHER");
  // The one hashing thread is busy until the test lets it go.
  std::latch started(1), release(1);
  // Takes the pool's only thread and keeps it until `release` opens; `started` makes sure the job
  // is running before the cases are sent.
  auto busy = std::async(std::launch::async, [&] {
    return service.hashing().run([&] {
      started.count_down();
      release.wait();
      return true;
    });
  });
  started.wait();
  struct Case {
    const char* what;
    std::string method, target;
    json body;
    std::string token;
    int status;
    std::string code;
  };
  const std::vector<Case> cases = {
      {"a members query", "POST", "/v1/collections/families/query", membersQuery(a.uid), a.token,
       200, ""},
      {"a new family", "POST", "/v1/collections/families/documents", family, a.token, 200, ""},
      {"the current account", "GET", "/v1/accounts/me", nullptr, a.token, 200, ""},
      {"a sign-up with a taken e-mail, refused before hashing",
       "POST",
       "/v1/accounts/sign-up",
       {{"email", "member@example.com"}, {"password", "whatever"}},
       "",
       409,
       "email-already-in-use"},
      {"a sign-up that needs a hash",
       "POST",
       "/v1/accounts/sign-up",
       {{"email", "new@example.com"}, {"password", "whatever"}},
       "",
       503,
       "unavailable"},
      {"a sign-in",
       "POST",
       "/v1/accounts/sign-in",
       {{"email", "member@example.com"}, {"password", "right-password"}},
       "",
       503,
       "unavailable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Response r = service.call(c.method, c.target, c.body, c.token);
    EXPECT_EQ(r.status, c.status) << r.body;
    EXPECT_EQ(codeOf(r), c.code);
    if (c.status == 503) EXPECT_EQ(r.retryAfterSeconds, 1);
  }
  // Frees the thread; busy.get() returns the true that the job returned.
  release.count_down();
  EXPECT_TRUE(busy.get());
  // Refused for a busy pool, nothing was counted against the address or the account.
  EXPECT_NO_THROW(service.signUp("new@example.com"));
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(service.signIn("member@example.com", "right-password", "10.0.0.1").status, 200);
}

// Three sign-ups per address, one more each minute. A taken e-mail uses a token, a malformed one
// does not, and once the tokens are gone even the taken e-mail is held, since the limit comes
// first.
TEST(SignUpThrottling, SignUpsAreLimitedPerAddressTakenEmailsIncluded) {
  initCrypto();
  ServiceOptions options = cheapHashing();
  options.signUpBurstPerAddress = 3;
  options.signUpIntervalPerAddress = std::chrono::minutes(1);
  InProcessService service(options);
  auto signUp = [&](const std::string& email, const std::string& address) {
    return service.call("POST", "/v1/accounts/sign-up",
                        {{"email", email}, {"password", "secret-1"}}, "", address);
  };
  EXPECT_EQ(signUp("one@example.com", "10.0.0.1").status, 200);
  EXPECT_EQ(codeOf(signUp("one@example.com", "10.0.0.1")), "email-already-in-use");
  EXPECT_EQ(codeOf(signUp("bad address", "10.0.0.1")), "invalid-email");  // costs nothing
  EXPECT_EQ(signUp("two@example.com", "10.0.0.1").status, 200);
  const Response held = signUp("three@example.com", "10.0.0.1");
  EXPECT_EQ(codeOf(held), "too-many-requests");
  EXPECT_EQ(held.retryAfterSeconds, 60);
  EXPECT_EQ(codeOf(signUp("one@example.com", "10.0.0.1")), "too-many-requests");
  // Another address has its own bucket.
  EXPECT_EQ(signUp("three@example.com", "10.0.0.2").status, 200);
  service.advance(std::chrono::minutes(1));
  EXPECT_EQ(signUp("four@example.com", "10.0.0.1").status, 200);
}

// The session is checked when listen answers, so a sign-out before the subscription must still end
// the stream; its one event is the unauthenticated ending.
TEST(LiveStreams, ASignOutRightAfterTheSessionCheckEndsTheStream) {
  initCrypto();
  InProcessService service;
  const auto a = service.signUp("leaving@example.com");
  Response listen =
      service.call("POST", "/v1/collections/families/listen", membersQuery(a.uid), a.token);
  ASSERT_TRUE(listen.listen) << listen.body;
  // The sign-out lands between the stream's session check and its subscription.
  ASSERT_EQ(service.call("POST", "/v1/accounts/sign-out", nullptr, a.token).status, 200);
  auto sink = std::make_shared<RecordingSink>();
  // Subscribing only after the sign-out puts the sign-out between the session check and the
  // subscription.
  service.hub().subscribe(std::move(*listen.listen), sink);
  const auto last = sink->waitForEnd(kEventBound);
  ASSERT_TRUE(last) << "the stream goes on after its sign-out";
  EXPECT_NE(last->find("\"unauthenticated\""), std::string::npos) << *last;
  EXPECT_EQ(sink->events(), 1u);  // nothing but the last event
}

// Heartbeat every 100 ms and a one-hour session: at 59 minutes the stream goes on, at 60 it ends
// as unauthenticated.
TEST(LiveStreams, AStreamEndsWhenItsSessionExpires) {
  initCrypto();
  ServiceOptions options = cheapHashing();
  options.sessionLifetime = std::chrono::hours(1);
  InProcessService service(options, std::chrono::milliseconds(100));
  const auto a = service.signUp("short-lived@example.com");
  Response listen =
      service.call("POST", "/v1/collections/families/listen", membersQuery(a.uid), a.token);
  ASSERT_TRUE(listen.listen) << listen.body;
  auto sink = std::make_shared<RecordingSink>();
  service.hub().subscribe(std::move(*listen.listen), sink);
  ASSERT_TRUE(sink->waitForEvents(1, kEventBound));
  service.advance(std::chrono::minutes(59));
  // The second tick from now looked at the clock after it moved.
  ASSERT_TRUE(sink->waitForTicks(sink->ticks() + 2, kEventBound));
  EXPECT_FALSE(sink->waitForEnd(std::chrono::milliseconds(0)))
      << "the stream ended while its session held";
  service.advance(std::chrono::minutes(1));
  const auto last = sink->waitForEnd(kEventBound);
  ASSERT_TRUE(last) << "the stream outlives its session";
  EXPECT_NE(last->find("\"unauthenticated\""), std::string::npos) << *last;
}

// A family that no read can decode makes every read of it visible.
TEST(Lookups, ALookUpThatNoCodeCanMatchReadsNothing) {
  initCrypto();
  InProcessService service;
  const auto a = service.signUp("finder@example.com");
  ASSERT_EQ(service.addFamily(a, "TVL-ABC234").status, 200);
  // Every stored document's fields become "{", which no read can decode, so the members query
  // fails with 500; a 200 with no documents for the look-ups below then shows that no stored
  // document was read.
  execSql(service.databasePath(), "UPDATE documents SET fields = '{'");
  ASSERT_EQ(service.query(a, membersQuery(a.uid)).status, 500);
  for (const std::string& value : {std::string(600, 'x'), std::string(100000, 'T'),
                                   std::string("TVL-OOOOOO"), std::string()}) {
    SCOPED_TRACE(value.size());
    const Response r = service.query(a, inviteQuery(value));
    EXPECT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.body, "{\"documents\":[]}");
  }
}

TEST(Lookups, TheStoreNeverReadsAWholeCollection) {
  initCrypto();
  InProcessService service;
  const json longText = {{"text", std::string(600, 'x')}};
  for (const json& where :
       {json::array(), json::array({{{"field", "name"}, {"op", "=="}, {"value", longText}}})}) {
    SCOPED_TRACE(where.dump().substr(0, 80));
    // Straight to the store: a query with no filter, and one whose only equality is on a
    // 600-character text, both throw ApiError instead of running.
    EXPECT_THROW(service.store().runQuery("test/families", parseQuery({{"where", where}})),
                 ApiError);
  }
}

TEST(NewFamilies, AnAddRefusedForATakenCodeCountsAsALookUp) {
  initCrypto();
  InProcessService service;  // 10 look-ups at once per person
  const auto owner = service.signUp("owner@example.com");
  const auto prober = service.signUp("prober@example.com");
  ASSERT_EQ(service.addFamily(owner, "TVL-TAKEN2").status, 200);
  auto add = [&] { return service.addFamily(prober, "TVL-TAKEN2", "Copy"); };
  // Ten adds refused for the taken code use up the prober's look-ups, so the eleventh add and an
  // invite query are held with resource-exhausted and a retry time.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(codeOf(add()), "already-exists") << i;
  const Response held = add();
  EXPECT_EQ(codeOf(held), "resource-exhausted");
  EXPECT_TRUE(held.retryAfterSeconds);
  EXPECT_EQ(codeOf(service.query(prober, inviteQuery("TVL-TAKEN2"))), "resource-exhausted");
  // The refused adds made no family and used none of the prober's allowance of new ones.
  for (int i = 0; i < 20; ++i)
    EXPECT_EQ(service.addFamily(prober, backend_testing::uniqueInviteCode(), "Mine").status, 200)
        << i;
}

TEST(NewFamilies, OnePersonMakesAtMost20AnHour) {
  initCrypto();
  InProcessService service;
  const auto a = service.signUp("maker@example.com");
  auto add = [&] { return service.addFamily(a, backend_testing::uniqueInviteCode(), "F"); };
  // Twenty adds use the hour's allowance; the 21st is held for 3600 / 20 = 180 s, the time it
  // takes one more add to come back.
  for (int i = 0; i < 20; ++i) ASSERT_EQ(add().status, 200) << i;
  const Response held = add();
  EXPECT_EQ(codeOf(held), "resource-exhausted");
  EXPECT_EQ(held.retryAfterSeconds, 180);
  // Someone else is not held back, and one more comes three minutes later.
  const auto b = service.signUp("other-maker@example.com");
  // The allowance is per person.
  EXPECT_EQ(service.addFamily(b, backend_testing::uniqueInviteCode(), "G").status, 200);
  // Three minutes buy exactly one more add.
  service.advance(std::chrono::minutes(3));
  EXPECT_EQ(add().status, 200);
  EXPECT_EQ(codeOf(add()), "resource-exhausted");
}

// Opens a members-query stream for `who`; the Response holds the listen, which counts against the
// stream limits while it lives.
Response openListen(InProcessService& service, const InProcessService::Account& who,
                    const std::string& address) {
  return service.call("POST", "/v1/collections/families/listen", membersQuery(who.uid), who.token,
                      address);
}

// Families straight into the store, since the service's rules keep each one small.
void storeFamiliesOf(InProcessService& service, const std::string& uid, int count,
                     size_t nameBytes) {
  // Writes through a store transaction, past the service's rules; the static counter keeps ids
  // unique across calls, and every family lists `uid` as its only member with a name of nameBytes
  // bytes.
  static std::atomic<int> next{0};
  service.store().write([&](WriteTxn& txn) {
    for (int i = 0; i < count; ++i) {
      Document doc;
      doc.id = "stored" + std::to_string(next++);
      doc.fields = {{"createdAt", Value(txn.now())},
                    {"members", Value(List{Value(uid)})},
                    {"name", Value(std::string(nameBytes, 'n'))}};
      txn.putDocument("test/families", std::move(doc), nullptr);
    }
  });
}

// Open streams, and those still being opened, count; one that ends makes room.
TEST(LiveStreams, ASessionAndAnAddressOpenAtMostTheirLimitOfStreams) {
  initCrypto();
  // StreamLimits {3, 5}: the test expects three streams per session and five per address.
  InProcessService service(cheapHashing(), std::chrono::seconds(15), {}, {3, 5});
  const auto a = service.signUp("many-streams@example.com");
  const Response again = service.signIn("many-streams@example.com", "right-password", "10.0.0.1");
  const InProcessService::Account aAgain{a.uid, json::parse(again.body)["token"]};
  const auto b = service.signUp("neighbour@example.com");
  std::vector<Response> open;
  for (int i = 0; i < 3; ++i) open.push_back(openListen(service, a, "10.0.0.1"));
  for (int i = 0; i < 2; ++i) open.push_back(openListen(service, aAgain, "10.0.0.1"));
  for (const Response& r : open) ASSERT_TRUE(r.listen) << r.body;

  const Response sessionFull = openListen(service, a, "10.0.0.2");
  EXPECT_EQ(sessionFull.status, 429);
  EXPECT_EQ(codeOf(sessionFull), "resource-exhausted");
  const Response addressFull = openListen(service, b, "10.0.0.1");
  EXPECT_EQ(addressFull.status, 429);
  EXPECT_EQ(codeOf(addressFull), "resource-exhausted");
  EXPECT_TRUE(openListen(service, b, "10.0.0.2").listen);

  open.erase(open.begin());  // one of the first session's streams ends
  EXPECT_TRUE(openListen(service, a, "10.0.0.3").listen);
  EXPECT_TRUE(openListen(service, b, "10.0.0.1").listen);
}

TEST(LiveStreams, AResultOver1MiBIsRefusedAndAStreamWhoseResultGrowsPastItEnds) {
  initCrypto();
  InProcessService service;
  const auto a = service.signUp("collector@example.com");
  constexpr size_t kNameBytes = 1024;
  // Each family is taken to cost its name plus at most 400 bytes; with the 1 MiB of the test's
  // name that is 1048576 / 1424 = 736 families, under the bound.
  const int underTheBound = static_cast<int>(kMaxResultBytes / (kNameBytes + 400));
  storeFamiliesOf(service, a.uid, underTheBound, kNameBytes);
  Response listen = openListen(service, a, "10.0.0.1");
  ASSERT_TRUE(listen.listen) << listen.body;
  auto sink = std::make_shared<RecordingSink>();
  service.hub().subscribe(std::move(*listen.listen), sink);
  ASSERT_TRUE(sink->waitForEvents(1, kEventBound));
  EXPECT_EQ(documentsIn(sink->event(0)), static_cast<size_t>(underTheBound));
  EXPECT_EQ(service.query(a, membersQuery(a.uid)).status, 200);

  // The same number again doubles the result: 1472 names of 1024 bytes are 1507328 bytes on their
  // own, past 1 MiB, so the open stream must end with resource-exhausted.
  storeFamiliesOf(service, a.uid, underTheBound, kNameBytes);
  const auto last = sink->waitForEnd(kEventBound);
  ASSERT_TRUE(last) << "the stream goes on with a result past the bound";
  EXPECT_NE(last->find("\"resource-exhausted\""), std::string::npos) << *last;
  const Response query = service.query(a, membersQuery(a.uid));
  EXPECT_EQ(query.status, 429);
  EXPECT_EQ(codeOf(query), "resource-exhausted");
  // A stream opened on the oversized result gets only the resource-exhausted ending.
  Response late = openListen(service, a, "10.0.0.1");
  ASSERT_TRUE(late.listen) << late.body;
  auto lateSink = std::make_shared<RecordingSink>();
  service.hub().subscribe(std::move(*late.listen), lateSink);
  const auto only = lateSink->waitForEnd(kEventBound);
  ASSERT_TRUE(only);
  EXPECT_NE(only->find("\"resource-exhausted\""), std::string::npos) << *only;
  EXPECT_EQ(lateSink->events(), 1u);
}

// While the writer hands a commit to the hub, the hub reads a new query's result: the
// read takes nothing that the writer holds, and knows which commits it holds.
TEST(LiveStreams, AQueryLoadsWhileTheWriterPublishesACommit) {
  // The writer's commit is held in the change listener while a stream on the same query opens. Its
  // first event must arrive before the release and count both families, the held one included;
  // then a third add reaches the stream as its second event.
  initCrypto();
  InProcessService service;
  const auto a = service.signUp("watcher@example.com");
  ASSERT_EQ(service.addFamily(a, backend_testing::uniqueInviteCode()).status, 200);
  service.holdCommits();
  std::thread writer([&] { service.addFamily(a, backend_testing::uniqueInviteCode()); });
  const bool held = service.waitForAHeldCommit(kEventBound);
  Response listen = openListen(service, a, "10.0.0.1");
  auto sink = std::make_shared<RecordingSink>();
  // Assertions wait until the commit is released and the writer joined: a failing ASSERT before
  // join would destroy a joinable thread.
  if (listen.listen) service.hub().subscribe(std::move(*listen.listen), sink);
  const bool loaded = sink->waitForEvents(1, kEventBound);
  service.releaseCommits();
  writer.join();
  ASSERT_TRUE(held);
  ASSERT_TRUE(loaded) << "the query waited for the writer";
  EXPECT_EQ(documentsIn(sink->event(0)), 2u);

  ASSERT_EQ(service.addFamily(a, backend_testing::uniqueInviteCode()).status, 200);
  ASSERT_TRUE(sink->waitForEvents(2, kEventBound));
  EXPECT_EQ(documentsIn(sink->event(1)), 3u);
}

TEST(LiveStreams, AResultIsFreedWhenItsLastStreamEnds) {
  // Three streams on one query share one snapshot; after two unsubscribe it stays while the third
  // shows it, and it is freed once the third goes.
  initCrypto();
  InProcessService service;
  const auto a = service.signUp("leaver@example.com");
  storeFamiliesOf(service, a.uid, 10, 1000);
  std::vector<uint64_t> ids;
  std::vector<std::shared_ptr<RecordingSink>> sinks;
  for (int i = 0; i < 3; ++i) {
    Response listen = openListen(service, a, "10.0.0.1");
    ASSERT_TRUE(listen.listen) << listen.body;
    sinks.push_back(std::make_shared<RecordingSink>());
    ids.push_back(service.hub().subscribe(std::move(*listen.listen), sinks.back()));
    ASSERT_TRUE(sinks.back()->waitForEvents(1, kEventBound));
  }
  // Taken through the sink's weak reference, so the test itself does not keep the snapshot alive.
  const std::weak_ptr<const std::string> snapshot = sinks[0]->latestSent();
  service.hub().unsubscribe(ids[0]);
  service.hub().unsubscribe(ids[1]);
  ASSERT_TRUE(sinks[1]->latestSent().lock() == snapshot.lock());  // one snapshot for all
  // The hub works in order: once a stream subscribed later has its snapshot, the
  // unsubscriptions before it are done.
  json otherQuery = membersQuery(a.uid);
  otherQuery["limit"] = 1;
  // Keeps each probe's sink alive for as long as the test runs.
  std::vector<std::shared_ptr<RecordingSink>> probes;
  auto waitForTheHub = [&] {
    Response probe = service.call("POST", "/v1/collections/families/listen", otherQuery, a.token);
    ASSERT_TRUE(probe.listen) << probe.body;
    probes.push_back(std::make_shared<RecordingSink>());
    service.hub().subscribe(std::move(*probe.listen), probes.back());
    ASSERT_TRUE(probes.back()->waitForEvents(1, kEventBound));
  };
  waitForTheHub();
  EXPECT_FALSE(snapshot.expired()) << "freed while a stream still shows it";

  service.hub().unsubscribe(ids[2]);
  waitForTheHub();
  EXPECT_TRUE(snapshot.expired()) << "the result outlives its streams";
}

}  // namespace
}  // namespace tovela::backend
