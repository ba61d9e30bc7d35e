// An ordinary client's members query and write, their p50 and p99, while one hostile
// client attacks, beside the same figures with none: long invite-code look-ups over many
// stored families, many live listens with large snapshots by one account, trickling
// connections, and sign-up loops with a taken e-mail. The hostile client comes from its
// own loopback address, the ordinary one from another; the service keeps its default
// limits and real password hashing, with an open-file limit of 1024 as on a small server.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "bench_support.h"
#include "family_store.h"
#include "stream_support.h"
#include "tovela/backend_testing/trickling_clients.h"

using namespace tovela::backend;
using namespace tovela::backend::bench;
using tovela::backend_testing::ServiceProcess;

namespace {

using SteadyClock = std::chrono::steady_clock;
// The hostile client binds this source address. The ordinary client binds none, so the two count
// as different addresses.
const std::string kHostile = "127.0.0.2";
// This pause follows each attack's start, before measuring, and follows each row.
constexpr auto kSettle = std::chrono::seconds(1);
constexpr auto kMeasure = std::chrono::seconds(6);
constexpr auto kOrdinaryTimeout = std::chrono::seconds(10);
constexpr int kJoiners = 40;
constexpr int kJoinable = 40;  // families, 10 for each of 4 owners
// These families are written straight into the store, with members who have no accounts.
constexpr int kStoredFamilies = 20000;
constexpr int kBigFamilies = 7;
// Each of the 7 big families has a 256 KiB name, so one snapshot of the listener's families
// carries about 1.75 MiB of names.
constexpr size_t kBigName = 256 * 1024;

double msSince(SteadyClock::time_point t0) {
  return std::chrono::duration<double, std::milli>(SteadyClock::now() - t0).count();
}

// Answers by status, and requests that failed on the connection.
class Tally {
 public:
  // Status 0 stands for a request that threw before it got an answer.
  void add(int status) {
    std::lock_guard lock(mutex_);
    ++counts_[status];
  }
  // std::map keeps the statuses sorted, so "failed" (0) comes first, as in "3 x failed, 120 x
  // 200". An empty tally reads "none".
  std::string text() {
    std::lock_guard lock(mutex_);
    std::string s;
    for (const auto& [status, n] : counts_)
      s += (s.empty() ? "" : ", ") + std::to_string(n) + " x " +
           (status ? std::to_string(status) : std::string("failed"));
    return s.empty() ? "none" : s;
  }

 private:
  std::mutex mutex_;
  std::map<int, int> counts_;
};

// Threads that each send the same request over and over on a kept-alive connection from
// the hostile address until stopped.
class RequestLoop {
 public:
  RequestLoop(const ServiceProcess& service, int threads, std::string token, http::verb method,
              std::string path, std::string body) {
    for (int i = 0; i < threads; ++i)
      threads_.emplace_back([&service, this, token, method, path, body] {
        while (!stop_) {
          try {
            // A connection is reused until a request throws. The thread then counts a failure,
            // waits 100 ms and connects again.
            KeepAliveClient c(service, token, kHostile);
            while (!stop_) tally_.add(c.send(method, path, body).status);
          } catch (const std::exception&) {
            tally_.add(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
          }
        }
      });
  }
  // stop_ is checked only between requests, so the destructor may wait for a request in flight, up
  // to the client's 60 s timeout.
  ~RequestLoop() {
    stop_ = true;
    for (auto& t : threads_) t.join();
  }
  std::string summary() { return tally_.text(); }

 private:
  std::atomic<bool> stop_{false};
  Tally tally_;
  std::vector<std::thread> threads_;
};

// An attack runs from its construction until its destruction. summary() reports what it got in the
// meantime.
class Attack {
 public:
  virtual ~Attack() = default;
  virtual std::string summary() = 0;
};

class LookupFlood : public Attack {
 public:
  // Sixteen threads send an inviteCode equality query with a 600-character value and a limit of 1.
  LookupFlood(const ServiceProcess& service, const Person& who)
      : loop_(service, 16, who.token, http::verb::post, "/v1/collections/families/query",
              json{{"where",
                    {{{"field", "inviteCode"},
                      {"op", "=="},
                      {"value", textValue(std::string(600, 'A'))}}}},
                   {"limit", 1}}
                  .dump()) {}
  std::string summary() override { return "look-ups: " + loop_.summary(); }

 private:
  RequestLoop loop_;
};

class ListenFlood : public Attack {
 public:
  static constexpr int kStreams = 200;
  ListenFlood(const ServiceProcess& service, const Person& who) {
    std::vector<int> fds;
    for (int i = 0; i < kStreams; ++i) {
      json query = membersQuery(who.uid);
      // Limits from 8 to 207 make the 200 query texts all differ.
      query["limit"] = 8 + i;  // each a query of its own
      try {
        // A stream the service refuses to open is counted, and the attack carries on with the
        // rest.
        fds.push_back(openStream(service, who.token, query.dump(), kHostile));
      } catch (const std::exception&) {
        ++unopened_;
      }
    }
    reader_ = std::make_unique<StreamReader>(std::move(fds));
  }
  std::string summary() override {
    size_t fed = 0;
    // Streams that were never opened still count in the kStreams total, so fed can be lower than
    // 200 for that reason alone.
    for (size_t i = 0; i < reader_->size(); ++i) fed += reader_->snapshots(i) > 0;
    return "streams with a snapshot: " + std::to_string(fed) + " of " + std::to_string(kStreams);
  }

 private:
  int unopened_ = 0;
  std::unique_ptr<StreamReader> reader_;
};

class TrickleFlood : public Attack {
 public:
  explicit TrickleFlood(const ServiceProcess& service) : clients_(options(service)) {}
  std::string summary() override {
    // answeredCount() is shown as "refused": trickling connections the service answered before
    // their head was finished.
    const auto t = clients_.tally();
    return "trickling: " + std::to_string(t.open) + " open, " + std::to_string(t.answeredCount()) +
           " refused, " + std::to_string(t.closedUnanswered) + " closed";
  }

 private:
  static tovela::backend_testing::TricklingOptions options(const ServiceProcess& service) {
    tovela::backend_testing::TricklingOptions o;
    o.port = service.port();
    o.sourceAddress = kHostile;
    // The 1,200 connections exceed the service's open-file limit of 1024. With reopen set, closed
    // connections are replaced, and one header line each second keeps every head unfinished.
    o.connections = 1200;
    o.head = "GET /v1/accounts/me HTTP/1.1\r\nHost: x\r\n";
    o.piece = "X-Trickle: 1\r\n";
    o.interval = std::chrono::seconds(1);
    o.reopen = true;
    return o;
  }
  tovela::backend_testing::TricklingClients clients_;
};

class SignUpLoop : public Attack {
 public:
  SignUpLoop(const ServiceProcess& service, const std::string& takenEmail)
      : loop_(service, 64, "", http::verb::post, "/v1/accounts/sign-up", signUpBody(takenEmail)) {}
  std::string summary() override { return "sign-ups: " + loop_.summary(); }

 private:
  RequestLoop loop_;
};

struct Figures {
  std::vector<double> queries, writes;
  int failed = 0;
};

// The ordinary client: one person reading their families every 10 ms, and people joining
// families every 20 ms, each join a pair not joined before.
class Ordinary {
 public:
  Ordinary(const ServiceProcess& service, Person reader, std::vector<Person> joiners,
           std::vector<std::string> families)
      : service_(service),
        reader_(std::move(reader)),
        joiners_(std::move(joiners)),
        families_(std::move(families)) {}

  // Reads run on a second thread and writes run on this one, both until the same deadline. Write
  // failures are added to f.failed only after the join, so the two loops never share a counter.
  Figures measure() {
    Figures f;
    const auto until = SteadyClock::now() + kMeasure;
    std::thread reads([&] {
      timeLoop(until, std::chrono::milliseconds(10), f.queries, f.failed, [&](KeepAliveClient& c) {
        c.setToken(reader_.token);
        return c.send(http::verb::post, "/v1/collections/families/query",
                      membersQuery(reader_.uid).dump());
      });
    });
    int writeFailures = 0;
    timeLoop(until, std::chrono::milliseconds(20), f.writes, writeFailures,
             [&](KeepAliveClient& c) {
               // nextJoin_ carries over from one call to the next. k moves through the joiners
               // fastest: k = 41 gives joiner 1 and family 41 / 40 = 1.
               const size_t k = nextJoin_++ % (joiners_.size() * families_.size());
               const Person& p = joiners_[k % joiners_.size()];
               c.setToken(p.token);
               return c.send(http::verb::patch,
                             "/v1/collections/families/documents/" + families_[k / joiners_.size()],
                             joinWrite(p.uid).dump());
             });
    reads.join();
    f.failed += writeFailures;
    return f;
  }

 private:
  template <class Send>
  void timeLoop(SteadyClock::time_point until, std::chrono::milliseconds pause,
                std::vector<double>& times, int& failed, Send send) {
    std::unique_ptr<KeepAliveClient> c;
    while (SteadyClock::now() < until) {
      const auto t0 = SteadyClock::now();
      try {
        // The client is made on first use and made again after a throw. Its 10 s timeout bounds
        // one stalled step, which then counts as failed.
        if (!c) c = std::make_unique<KeepAliveClient>(service_, "", "", kOrdinaryTimeout);
        if (send(*c).status != 200) ++failed;
      } catch (const std::exception&) {
        ++failed;
        c.reset();
      }
      // Failed and timed-out attempts are timed as well, so they show up in the percentiles.
      times.push_back(msSince(t0));
      std::this_thread::sleep_for(pause);
    }
  }

  const ServiceProcess& service_;
  const Person reader_;
  const std::vector<Person> joiners_;
  const std::vector<std::string> families_;
  size_t nextJoin_ = 0;
};

}  // namespace

int main() {
  const auto started = SteadyClock::now();
  tovela::backend_testing::ServiceProcessOptions options;
  options.fastPasswordHashing = false;
  options.liftSignUpLimit = false;
  // TrickleFlood opens 1,200 connections against this cap.
  options.openFileLimit = 1024;
  ServiceProcess service(options);

  // The people sign up from addresses of their own, ten to each (the sign-up burst).
  int signedUp = 0;
  auto person = [&](const std::string& tag) {
    KeepAliveClient c(service, "", "127.0.1." + std::to_string(1 + signedUp++ / 10));
    return signUp(c, tag + "@bench.test");
  };
  const Person reader = person("reader");
  const Person finder = person("finder");
  const Person listener = person("listener");
  std::vector<Person> joiners;
  for (int i = 0; i < kJoiners; ++i) joiners.push_back(person("joiner" + std::to_string(i)));
  std::vector<std::string> families;
  for (int o = 0; o < 4; ++o) {
    const Person owner = person("owner" + std::to_string(o));
    KeepAliveClient c(service, owner.token);
    for (int i = 0; i < kJoinable / 4; ++i) {
      auto r = c.send(http::verb::post, "/v1/collections/families/documents",
                      newFamily(owner.uid, "Bench", inviteCodeFor(500000 + o * 100 + i)).dump());
      if (r.status != 200) throw std::runtime_error("cannot add a family: " + r.body);
      families.push_back(json::parse(r.body)["document"]["id"]);
    }
  }
  KeepAliveClient(service, joiners[0].token)
      .send(http::verb::patch, "/v1/collections/families/documents/" + families[0],
            joinWrite(reader.uid).dump());

  // Many families stored before, and a few with large names that the listener is in.
  service.stop();
  {
    // With the service stopped, the store is opened directly. It closes at the end of this block,
    // before service.start().
    Store store(service.dataDir(), 1);
    const std::string scope = service.projectId() + "/families";
    storeFamilies(store, scope, kStoredFamilies, [](int i) {
      return FamilyFields{"Family " + std::to_string(i),
                          {"user" + std::to_string(i), "user" + std::to_string(i * 7 % 9973)},
                          inviteCodeFor(static_cast<unsigned>(i) * 7919u + 13)};
    });
    // Only the listener belongs to these families, so every ListenFlood members query returns all
    // seven of them with their large names.
    storeFamilies(store, scope, kBigFamilies, [&](int i) {
      return FamilyFields{std::string(kBigName, 'n'),
                          {listener.uid},
                          inviteCodeFor(900000u + static_cast<unsigned>(i))};
    });
  }
  service.start();
  Ordinary ordinary(service, reader, joiners, families);

  struct Phase {
    const char* name;
    std::function<std::unique_ptr<Attack>()> start;
  };
  // The rows run in this order, each with a new attack. A row with no attack comes first and last,
  // so the two rows can be compared.
  const std::vector<Phase> phases = {
      {"none", [] { return nullptr; }},
      {"long invite-code look-ups", [&] { return std::make_unique<LookupFlood>(service, finder); }},
      {"trickling connections", [&] { return std::make_unique<TrickleFlood>(service); }},
      {"sign-up loops, taken e-mail",
       [&] { return std::make_unique<SignUpLoop>(service, "reader@bench.test"); }},
      {"many live listens, large snapshots",
       [&] { return std::make_unique<ListenFlood>(service, listener); }},
      {"none, again", [] { return nullptr; }},
  };
  // The count adds the 40 families made through the API to the 20,000 written straight into the
  // store.
  std::printf(
      "hostile-client benchmark: %d stored families, %d of %zu KiB names; service "
      "open-file limit %u\n",
      kStoredFamilies + kJoinable, kBigFamilies, kBigName / 1024, options.openFileLimit);
  std::printf(
      "ordinary client: a members query each 10 ms and a join each 20 ms for %lld s "
      "per row; aim: p99 < 50 ms\n\n",
      static_cast<long long>(kMeasure.count()));
  std::printf("%-36s %21s %21s %7s  %s\n", "hostile client", "query p50 / p99 ms",
              "write p50 / p99 ms", "failed", "what the hostile client got");
  for (const Phase& phase : phases) {
    // The "none" rows yield nullptr, so no attack runs for them.
    std::unique_ptr<Attack> attack = phase.start();
    std::this_thread::sleep_for(kSettle);
    const Figures f = ordinary.measure();
    // The summary is read while the attack is still running. reset() then stops it, and a
    // RequestLoop joins its threads in its destructor.
    const std::string got = attack ? attack->summary() : "-";
    attack.reset();
    std::printf("%-36s %9.1f / %9.1f %9.1f / %9.1f %7d  %s\n", phase.name,
                percentile(f.queries, 50), percentile(f.queries, 99), percentile(f.writes, 50),
                percentile(f.writes, 99), f.failed, got.c_str());
    std::fflush(stdout);
    std::this_thread::sleep_for(kSettle);
  }
  std::printf("\nran %.0f s\n", msSince(started) / 1000);
  return 0;
}
