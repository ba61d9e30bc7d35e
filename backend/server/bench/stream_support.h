// Many event streams read by one epoll loop: counts complete snapshot events per stream
// and the time the latest one arrived.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tovela/backend_testing/service_process.h"

namespace tovela::backend::bench {

// A live query's connection, from `source` (a loopback address) when one is given.
inline int openStream(const backend_testing::ServiceProcess& s, const std::string& token,
                      const std::string& query, const std::string& source = "") {
  // The socket is made close-on-exec. Binding it to `source` before connecting picks the address
  // the service sees, so streams can be spread over several loopback addresses.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (!source.empty()) {
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, source.c_str(), &from.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0)
      throw std::runtime_error("cannot bind a stream to " + source);
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(s.port());
  inet_pton(AF_INET, s.host().c_str(), &addr.sin_addr);
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
    throw std::runtime_error("cannot connect a stream");
  // The HTTP request is written by hand: the query is the body, and Content-Length is its byte
  // count.
  std::string req = "POST /v1/collections/families/listen HTTP/1.1\r\nHost: bench\r\n";
  req += "X-Tovela-Project: " + s.projectId() + "\r\nX-Tovela-Api-Key: " + s.apiKey() + "\r\n";
  req += "Authorization: Bearer " + token + "\r\n";
  req += "Content-Length: " + std::to_string(query.size()) + "\r\n\r\n" + query;
  if (::send(fd, req.data(), req.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(req.size()))
    throw std::runtime_error("cannot send a listen request");
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  // From here on the socket is non-blocking, which lets StreamReader drain it with recv until
  // nothing is left instead of blocking.
  return fd;
}

class StreamReader {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  // The streams are shared among `threads` readers so that reading does not delay the
  // time stamps much.
  explicit StreamReader(std::vector<int> fds, int threads = 4)
      : fds_(std::move(fds)), state_(fds_.size()) {
    for (int t = 0; t < threads; ++t) {
      const int ep = ::epoll_create1(EPOLL_CLOEXEC);
      // Stream i goes to thread i modulo `threads`, e.g. with 10 streams and 4 threads, thread 1
      // watches streams 1, 5 and 9. Its index rides in data.u64 so that run() can find both its
      // descriptor and its State.
      for (size_t i = t; i < fds_.size(); i += threads) {
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u64 = i;
        ::epoll_ctl(ep, EPOLL_CTL_ADD, fds_[i], &ev);
      }
      epolls_.push_back(ep);
    }
    for (int ep : epolls_) threads_.emplace_back([this, ep] { run(ep); });
  }
  ~StreamReader() {
    // Each thread sees stop_ within one 50 ms epoll_wait time-out, and joining the threads before
    // closing the descriptors means no thread reads one after it is closed.
    stop_ = true;
    for (auto& t : threads_) t.join();
    for (int fd : fds_) ::close(fd);
    for (int ep : epolls_) ::close(ep);
  }

  // Snapshots seen on stream i, and when the latest arrived.
  size_t snapshots(size_t i) {
    std::lock_guard lock(mutex_);
    return state_[i].snapshots;
  }
  TimePoint lastArrival(size_t i) {
    std::lock_guard lock(mutex_);
    return state_[i].last;
  }
  size_t size() const { return fds_.size(); }
  // Waits until every stream has at least n snapshots; false on time-out.
  bool waitAll(size_t n, std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < deadline) {
      bool all = true;
      {
        std::lock_guard lock(mutex_);
        for (auto& s : state_) all = all && s.snapshots >= n;
      }
      if (all) return true;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
  }

 private:
  // Per-stream parse state: `pending` holds bytes that do not yet make up a whole event, and
  // headersDone turns true once the HTTP response headers have been cut off.
  struct State {
    std::string pending;
    bool headersDone = false;
    size_t snapshots = 0;
    TimePoint last;
  };

  void run(int ep) {
    std::vector<epoll_event> events(256);
    std::vector<char> storage(65536);
    char* buf = storage.data();
    while (!stop_) {
      const int n = ::epoll_wait(ep, events.data(), static_cast<int>(events.size()), 50);
      for (int k = 0; k < n; ++k) {
        const size_t i = events[k].data.u64;
        for (;;) {
          // Drains the stream chunk by chunk. recv returning zero or less, because nothing is left
          // on the non-blocking socket or the stream ended, ends the inner loop until epoll
          // reports the stream again.
          const ssize_t got = ::recv(fds_[i], buf, storage.size(), 0);
          if (got <= 0) break;
          // The time is taken before waiting for the lock, so contention among readers does not
          // delay the stamp; every event completed by this chunk gets this time.
          const auto now = std::chrono::steady_clock::now();
          std::lock_guard lock(mutex_);
          State& s = state_[i];
          s.pending.append(buf, static_cast<size_t>(got));
          if (!s.headersDone) {
            const auto end = s.pending.find("\r\n\r\n");
            // Until the blank line ending the headers arrives, the bytes stay in pending, and the
            // next recv appends to them.
            if (end == std::string::npos) continue;
            s.pending.erase(0, end + 4);
            s.headersDone = true;
          }
          // Only the newly arrived bytes (and one before them) can end an event.
          size_t pos;
          // E.g. with 10 bytes pending after a 4-byte read, the search starts at 5, which catches
          // a "\n\n" whose first newline ended the previous read.
          const size_t from = s.pending.size() > static_cast<size_t>(got) + 1
                                  ? s.pending.size() - static_cast<size_t>(got) - 1
                                  : 0;
          pos = s.pending.find("\n\n", from);
          while (pos != std::string::npos) {
            // Only events whose text begins with "event: snapshot" are counted; other events are
            // consumed without counting.
            if (s.pending.compare(0, 15, "event: snapshot") == 0) {
              ++s.snapshots;
              s.last = now;
            }
            // Removing the event and its two newlines leaves the next event at the front, so the
            // search restarts at 0.
            s.pending.erase(0, pos + 2);
            pos = s.pending.find("\n\n");
          }
        }
      }
    }
  }

  std::vector<int> fds_;
  std::vector<State> state_;
  std::mutex mutex_;
  std::vector<int> epolls_;
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

}  // namespace tovela::backend::bench
