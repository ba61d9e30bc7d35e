// Acknowledged joins per second with 64 concurrent clients on kept-alive connections.
#include <atomic>
#include <thread>

#include "bench_support.h"

using namespace tovela::backend::bench;

int main() {
  constexpr int kClients = 64;
  constexpr int kFamilies = 100;
  auto options = serviceOptions();
  // The families-per-hour limit is set to 1000 so the owner can create all 100 families.
  options.extraArgs.insert(options.extraArgs.end(), {"--families-per-hour", "1000"});
  tovela::backend_testing::ServiceProcess service(options);
  KeepAliveClient setup(service);
  const Person owner = signUp(setup, "owner@bench.test");
  setup.setToken(owner.token);
  std::vector<std::string> families;
  for (int i = 0; i < kFamilies; ++i) {
    auto r = setup.send(http::verb::post, "/v1/collections/families/documents",
                        newFamily(owner.uid, "Bench", inviteCodeFor(1000 + i)).dump());
    families.push_back(json::parse(r.body)["document"]["id"]);
  }
  std::vector<Person> people;
  KeepAliveClient anon(service);
  for (int i = 0; i < kClients; ++i)
    people.push_back(signUp(anon, "p" + std::to_string(i) + "@bench.test"));

  std::atomic<int> ready{0};
  std::atomic<bool> go{false};
  std::atomic<int> failures{0};
  std::vector<std::vector<double>> latencies(kClients);
  std::vector<std::thread> threads;
  for (int c = 0; c < kClients; ++c) {
    // c is copied into each thread, so every thread appends only to its own latencies[c].
    threads.emplace_back([&, c] {
      KeepAliveClient client(service, people[c].token);
      // Each thread connects first and then spins until go, so connection set-up stays outside the
      // timed span.
      ++ready;
      while (!go) std::this_thread::yield();
      for (int f = 0; f < kFamilies; ++f) {
        // The offset c spreads the starting points: client 3 joins families 3 to 99 and then 0 to
        // 2, so every client still joins all 100.
        const std::string& id = families[(f + c) % kFamilies];
        const auto t0 = std::chrono::steady_clock::now();
        auto r = client.send(http::verb::patch, "/v1/collections/families/documents/" + id,
                             joinWrite(people[c].uid).dump());
        latencies[c].push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                .count());
        if (r.status != 200) ++failures;
      }
    });
  }
  while (ready < kClients) std::this_thread::yield();
  const auto start = std::chrono::steady_clock::now();
  go = true;
  for (auto& t : threads) t.join();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::vector<double> all;
  for (auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
  // The owner is a member of every family, so this query returns all 100 of them for the check.
  auto check = setup.send(http::verb::post, "/v1/collections/families/query",
                          membersQuery(owner.uid).dump());
  const auto docs = json::parse(check.body)["documents"];
  int wrongCounts = 0;
  for (const auto& d : docs)
    if (d["fields"]["memberCount"]["integer"] != std::to_string(kClients + 1)) ++wrongCounts;
  std::printf("joins: %d clients x %d families = %zu acknowledged joins in %.3f s\n", kClients,
              kFamilies, all.size(), seconds);
  std::printf("joins per second: %.0f (target >= 2000)\n", all.size() / seconds);
  std::printf("join latency: p50 %.2f ms, p99 %.2f ms\n", percentile(all, 50), percentile(all, 99));
  std::printf("failed joins: %d, families with a wrong count: %d\n", failures.load(), wrongCounts);
  // The service log is written only when TOVELA_BENCH_LOG names a file.
  if (const char* path = std::getenv("TOVELA_BENCH_LOG")) std::ofstream(path) << service.log();
  // The exit code reflects failed joins and wrong counts only, not whether the throughput target
  // was met.
  return failures == 0 && wrongCounts == 0 ? 0 : 1;
}
