// From a commit to its snapshot arriving at 1,000 open listeners: 100 people with 10
// streams each, all members of one family; each round one more person joins it, which
// changes the result of every listener.
#include "bench_support.h"
#include "stream_support.h"

using namespace tovela::backend::bench;

// The service starts with serviceOptions(), which lifts the per-address connection and stream
// limits; every stream and client here connects from the same loopback address.
int main() {
  constexpr int kPeople = 100;
  constexpr int kStreamsEach = 10;
  constexpr int kRounds = 100;
  tovela::backend_testing::ServiceProcess service(serviceOptions());
  KeepAliveClient anon(service);
  std::vector<Person> people, joiners;
  for (int i = 0; i < kPeople; ++i)
    people.push_back(signUp(anon, "m" + std::to_string(i) + "@bench.test"));
  // The joiners sign up here, before any stream opens, so their sign-up requests stay out of the
  // timed rounds.
  for (int i = 0; i < kRounds; ++i)
    joiners.push_back(signUp(anon, "j" + std::to_string(i) + "@bench.test"));
  KeepAliveClient owner(service, people[0].token);
  const std::string id =
      json::parse(owner
                      .send(http::verb::post, "/v1/collections/families/documents",
                            newFamily(people[0].uid, "Bench", inviteCodeFor(4242)).dump())
                      .body)["document"]["id"];
  const std::string path = "/v1/collections/families/documents/" + id;
  // Person 0 created the family and so is already in it. People 1 to 99 join it, so every person's
  // members query matches this one family.
  for (int i = 1; i < kPeople; ++i) {
    KeepAliveClient c(service, people[i].token);
    // A join that is not answered with 200 ends the benchmark with exit code 1.
    if (c.send(http::verb::patch, path, joinWrite(people[i].uid).dump()).status != 200) return 1;
  }

  // 100 people with 10 streams each gives 1,000 descriptors. All the streams of one person run the
  // same members query.
  std::vector<int> fds;
  for (const Person& p : people)
    for (int k = 0; k < kStreamsEach; ++k)
      fds.push_back(openStream(service, p.token, membersQuery(p.uid).dump()));
  StreamReader reader(fds);
  // Waiting for one snapshot on every stream sets the baseline before the first round.
  if (!reader.waitAll(1, std::chrono::seconds(30))) {
    std::printf("not every stream got its first snapshot\n");
    return 1;
  }

  std::vector<double> fromSend, fromAck;
  for (int r = 0; r < kRounds; ++r) {
    KeepAliveClient c(service, joiners[r].token);
    const auto sent = std::chrono::steady_clock::now();
    if (c.send(http::verb::patch, path, joinWrite(joiners[r].uid).dump()).status != 200) return 1;
    const auto acked = std::chrono::steady_clock::now();
    // After round r, each stream should hold its first snapshot plus r + 1 updates. Round 0
    // therefore waits for 2 snapshots and round 99 waits for 101.
    if (!reader.waitAll(static_cast<size_t>(r) + 2, std::chrono::seconds(10))) {
      std::printf("round %d: not every listener got the snapshot\n", r);
      return 1;
    }
    // Each round adds one sample per listener, which gives 1,000 × 100 = 100,000 deliveries in
    // each list.
    for (size_t i = 0; i < reader.size(); ++i) {
      const auto at = reader.lastArrival(i);
      fromSend.push_back(std::chrono::duration<double, std::milli>(at - sent).count());
      // A snapshot can arrive before the reply is read, so a fromAck sample can be negative.
      fromAck.push_back(std::chrono::duration<double, std::milli>(at - acked).count());
    }
  }
  std::printf("fan-out: %zu listeners, %d commits, %zu deliveries\n", reader.size(), kRounds,
              fromSend.size());
  std::printf("request sent -> snapshot arrived: p50 %.2f ms, p99 %.2f ms (target p99 < 25 ms)\n",
              percentile(fromSend, 50), percentile(fromSend, 99));
  std::printf("write acknowledged -> snapshot arrived: p50 %.2f ms, p99 %.2f ms\n",
              percentile(fromAck, 50), percentile(fromAck, 99));
  return 0;
}
