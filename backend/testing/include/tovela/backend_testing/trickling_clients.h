// TricklingClients: the slow client, many times over. Each connection opens from one
// source address (any of 127.0.0.0/8 on loopback, so that a test can play a client
// other than itself), sends `head` at once and then `piece` every `interval`, `pieces`
// times (or until it is closed, when below 0). A thread of its own drives them all and
// notes how each connection ended: answered (with the answer's status), closed without
// an answer, or reset.
//
// Ownership: the object owns its sockets and thread; the destructor stops and closes
// them. Threads: tally() and waitUntil() may be called from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tovela::backend_testing {

struct TricklingOptions {
  std::string host = "127.0.0.1";
  uint16_t port = 0;
  std::string sourceAddress = "127.0.0.2";
  int connections = 1;
  std::string head;
  std::string piece;
  int pieces = -1;
  std::chrono::milliseconds interval{100};
  // Opens a new connection in place of one that ended (at most one per interval each),
  // so that the pressure holds.
  bool reopen = false;
};

struct TricklingTally {
  int open = 0;
  std::map<int, int> answered;  // status -> connections
  int closedUnanswered = 0;  // closed or reset
  int answeredCount() const;
};

class TricklingClients {
 public:
  explicit TricklingClients(TricklingOptions options);
  ~TricklingClients();
  TricklingClients(const TricklingClients&) = delete;
  TricklingClients& operator=(const TricklingClients&) = delete;

  TricklingTally tally() const;
  // Waits until `done` holds for the tally, at most `bound`; returns whether it did.
  bool waitUntil(const std::function<bool(const TricklingTally&)>& done,
                 std::chrono::milliseconds bound) const;

 private:
  struct Connection {
    int fd = -1;
    int sent = 0;
    std::string received;
    std::chrono::steady_clock::time_point ended;
  };
  void open(Connection& c);
  void run();
  // Reads what has come; closes and counts the connection when it has ended.
  void readFrom(Connection& c);
  void end(Connection& c, int status);

  const TricklingOptions options_;
  std::vector<Connection> connections_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;  // the tally changed
  TricklingTally tally_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace tovela::backend_testing
