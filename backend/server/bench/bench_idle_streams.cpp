// The service's resident memory with 10,000 idle live-query streams open (10,000
// people, one stream each), above its size with the same accounts and no stream.
#include <atomic>
#include <thread>

#include "bench_support.h"
#include "stream_support.h"

using namespace tovela::backend::bench;

int main() {
  constexpr int kStreams = 10000;
  constexpr int kSignupThreads = 32;
  tovela::backend_testing::ServiceProcess service(serviceOptions());
  // This is the memory of the newly started service, before any account exists.
  const long started = residentKiB(service.pid());
  std::vector<Person> people(kStreams);
  std::atomic<int> next{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kSignupThreads; ++t)
    threads.emplace_back([&] {
      KeepAliveClient c(service);
      // Threads take indices from the shared counter, so each of the 10,000 slots is filled
      // exactly once. i is assigned in the loop condition before it is used.
      for (int i; (i = next++) < kStreams;)
        people[i] = signUp(c, "idle" + std::to_string(i) + "@bench.test");
    });
  for (auto& t : threads) t.join();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  // This figure includes the accounts, so open - idle below counts only the streams.
  const long idle = residentKiB(service.pid());

  std::vector<int> fds;
  for (const Person& p : people)
    fds.push_back(openStream(service, p.token, membersQuery(p.uid).dump()));
  StreamReader reader(fds);
  if (!reader.waitAll(1, std::chrono::seconds(60))) {
    std::printf("not every stream got its first snapshot\n");
    return 1;
  }
  // The service is given 2 s to settle after every first snapshot before memory is read again.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const long open = residentKiB(service.pid());
  std::printf(
      "resident memory: %.1f MB at start, %.1f MB with %d accounts, %.1f MB with %d streams open\n",
      started / 1024.0, idle / 1024.0, kStreams, open / 1024.0, kStreams);
  std::printf("memory for %d idle streams: %.1f MB (target < 50 MB), %.1f KB per stream\n",
              kStreams, (open - idle) / 1024.0, static_cast<double>(open - idle) / kStreams);
  return 0;
}
