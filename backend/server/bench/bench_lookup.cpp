// Service-side time of the invite-code look-up and of the members query with 100,000
// families stored: Service::handle in process, no sockets.
#include <unistd.h>

#include <filesystem>

#include "bench_support.h"
#include "crypto.h"
#include "family_store.h"
#include "hashing_pool.h"
#include "live_hub.h"
#include "service.h"
#include "store.h"

using namespace tovela::backend;
using bench::json;

namespace {

// Runs n sequential handle calls and times each in microseconds. Any answer other than 200 throws
// and ends the benchmark.
std::vector<double> timeRequests(Service& service, const Request& request, int n) {
  std::vector<double> out;
  for (int i = 0; i < n; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    Response r = service.handle(request);
    out.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    if (r.status != 200) throw std::runtime_error("request failed: " + r.body);
  }
  return out;
}

}  // namespace

int main() {
  // initCrypto runs before generateApiKey and secretHash, which come later.
  initCrypto();
  constexpr int kFamilies = 100000;
  // The directory name includes the process id, so runs at the same time do not share a store.
  const std::string dir =
      (std::filesystem::temp_directory_path() / ("tovela-bench-lookup-" + std::to_string(getpid())))
          .string();
  {
    // Store, hub, hashing pool and service live in this block, so all of them are destroyed before
    // the directory is removed below.
    Store store(dir, 4);
    LiveHub hub(store, std::chrono::seconds(15));
    ServiceOptions options;
    // A cheap hash cost keeps the one sign-up quick. The 1 << 30 look-up bursts keep 5,200
    // look-ups by one person at one address from being limited.
    options.hashCost = {1, 64 * 1024};
    options.lookupBurstPerPerson = 1 << 30;
    options.lookupBurstPerAddress = 1 << 30;
    HashingPool hashing(1, 0);
    Service service(store, hub, hashing, options);
    const std::string key = generateApiKey();
    store.addProject("bench", secretHash(key));

    // The fields are, in order: method, target, body, project, API key, an empty authorization,
    // and the source address.
    Request signUp{"POST",
                   "/v1/accounts/sign-up",
                   json{{"email", "me@bench.test"}, {"password", "bench-password"}}.dump(),
                   "bench",
                   key,
                   "",
                   "127.0.0.1"};
    const json account = json::parse(service.handle(signUp).body);
    const std::string me = account["user"]["uid"];
    const std::string token = account["token"];

    // 100,000 families of 3 members each among 30,000 other people; 5 of them are mine.
    const auto fill = std::chrono::steady_clock::now();
    bench::storeFamilies(store, "bench/families", kFamilies, [&](int i) {
      // The owner is "me" for i = 0, 20,000, 40,000, 60,000 and 80,000 (where i / 20000 < 5),
      // which makes five families. Every other owner is user(i % 30000).
      const std::string owner =
          i % 20000 == 0 && i / 20000 < 5 ? me : "user" + std::to_string(i % 30000);
      return bench::FamilyFields{"Family " + std::to_string(i),
                                 {owner, "user" + std::to_string((i * 7) % 30000),
                                  "user" + std::to_string((i * 13) % 30000)},
                                 bench::inviteCodeFor(i * 7919u + 13)};
    });
    std::printf("stored %d families in %.1f s\n", kFamilies,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - fill).count());

    auto request = [&](std::string target, json body) {
      return Request{"POST", std::move(target), body.dump(), "bench",
                     key,    "Bearer " + token, "127.0.0.1"};
    };
    const Request lookup =
        request("/v1/collections/families/query",
                {{"where",
                  {{{"field", "inviteCode"},
                    {"op", "=="},
                    {"value", bench::textValue(bench::inviteCodeFor(55555u * 7919u + 13))}}}},
                 {"limit", 1}});
    const Request members = request("/v1/collections/families/query", bench::membersQuery(me));
    // These untimed calls check the results first. found and mine should be 1 and 5.
    const auto found = json::parse(service.handle(lookup).body)["documents"].size();
    const auto mine = json::parse(service.handle(members).body)["documents"].size();
    // 200 untimed runs come before the 5,000 timed runs of each query.
    timeRequests(service, lookup, 200);  // warm up
    const auto lookupTimes = timeRequests(service, lookup, 5000);
    const auto memberTimes = timeRequests(service, members, 5000);
    std::printf("invite-code look-up (%zu found): p50 %.0f us, p99 %.0f us (target < 1 ms)\n",
                found, bench::percentile(lookupTimes, 50), bench::percentile(lookupTimes, 99));
    std::printf("members query (%zu found): p50 %.0f us, p99 %.0f us (target < 1 ms)\n", mine,
                bench::percentile(memberTimes, 50), bench::percentile(memberTimes, 99));
    // The hub is shut down before the block ends and the store and service are destroyed.
    hub.shutdown();
  }
  // This runs after the block, once the store has been closed.
  std::filesystem::remove_all(dir);
  return 0;
}
