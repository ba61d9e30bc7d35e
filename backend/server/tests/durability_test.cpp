// Killing the program during a write load loses no acknowledged write, and the
// database passes SQLite's integrity check afterwards.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "test_client.h"
#include "tovela/backend_testing/service_process.h"

namespace tovela::backend::testing {
namespace {

using backend_testing::ServiceProcess;
using nlohmann::json;

TEST(Durability, SigkillDuringWritesLosesNoAcknowledgedWrite) {
  // A write load far beyond what one person does.
  backend_testing::ServiceProcessOptions options;
  // Raises the per-person family limit so that the throttle does not stop the writers.
  options.extraArgs = {"--families-per-hour", "1000000"};
  ServiceProcess service(options);
  TestClient client(service);
  constexpr int kWriters = 8;
  std::vector<Account> people;
  for (int i = 0; i < kWriters; ++i)
    people.push_back(signUp(client, "writer" + std::to_string(i) + "@example.com"));

  std::mutex mutex;
  // Ids of families whose add came back 200, one set per writer, filled under `mutex`.
  std::vector<std::set<std::string>> acknowledged(kWriters);
  // Shared by all writers so that every add carries a different invite code.
  std::atomic<unsigned> nextCode{1};
  std::atomic<size_t> total{0};
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    // Each writer posts until a request fails or the service is gone; only then can the join below
    // return.
    writers.emplace_back([&, w] {
      const TestClient mine = client.withToken(people[w].token);
      for (;;) {
        try {
          auto r = mine.post("/v1/collections/families/documents",
                             newFamily(people[w].uid, "Load", inviteCodeFor(nextCode++)));
          if (r.status != 200) return;
          std::lock_guard lock(mutex);
          // Recorded only after the 200 has arrived: these are the writes the service
          // acknowledged.
          acknowledged[w].insert(r.json()["document"]["id"].get<std::string>());
          ++total;
        } catch (const std::exception&) {
          return;  // the service is gone
        }
      }
    });
  }
  // The load usually gets there within seconds; the bound is for a hang only.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  // Waits for 400 acknowledged writes so that the kill lands in a running load.
  while (total < 400 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // The service gets no chance to finish its writes; the writers' next requests fail and they
  // return.
  service.kill();
  for (auto& t : writers) t.join();
  ASSERT_GE(total.load(), 400u) << "the load did not get going";

  // Starts again on the same data folder.
  service.start();
  size_t found = 0;
  for (int w = 0; w < kWriters; ++w) {
    auto r = client.withToken(people[w].token)
                 .post("/v1/collections/families/query", membersQuery(people[w].uid));
    ASSERT_EQ(r.status, 200) << r.body;
    std::set<std::string> stored;
    const json body = r.json();
    for (const auto& d : body["documents"]) stored.insert(d["id"].get<std::string>());
    // Every acknowledged id must have survived the kill.
    for (const std::string& id : acknowledged[w]) EXPECT_TRUE(stored.count(id)) << id;
    found += stored.size();
  }
  // A write that committed but whose reply was lost counts in `found` and not in `total`, so only
  // at least is required.
  EXPECT_GE(found, total.load());
  ASSERT_EQ(service.stop(), 0);

  // Opened read-only once the service has stopped, for SQLite's own check, whose single row reads
  // ok for a sound database.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2((service.dataDir() + "/tovela.db").c_str(), &db, SQLITE_OPEN_READONLY,
                            nullptr),
            SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "ok");
  sqlite3_finalize(st);
  sqlite3_close(db);
}

}  // namespace
}  // namespace tovela::backend::testing
