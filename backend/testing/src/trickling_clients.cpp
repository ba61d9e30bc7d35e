/*
 * One background thread runs a poll loop over the open connections. It reads what arrives, ends
 * connections that have closed, and on each interval tick sends one more piece or reopens an ended
 * slot. The vector is sized once, so the Connection pointers gathered on each pass stay valid. The
 * tally is the only state other threads touch: open() and end() change it under the mutex and wake
 * waitUntil. The constructor opens every connection before the thread starts.
 */
#include "tovela/backend_testing/trickling_clients.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace tovela::backend_testing {

namespace {
using SteadyClock = std::chrono::steady_clock;

// Accepts a dotted IPv4 address only. Port 0 for the source lets the kernel choose the local port.
sockaddr_in loopbackAddress(const std::string& host, uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  if (inet_pton(AF_INET, host.c_str(), &a.sin_addr) != 1)
    throw std::runtime_error("not an IPv4 address: " + host);
  return a;
}
}  // namespace

int TricklingTally::answeredCount() const {
  int n = 0;
  for (const auto& [status, count] : answered) n += count;
  return n;
}

TricklingClients::TricklingClients(TricklingOptions options)
    : options_(std::move(options)), connections_(static_cast<size_t>(options_.connections)) {
  for (Connection& c : connections_) open(c);
  thread_ = std::thread([this] { run(); });
}

TricklingClients::~TricklingClients() {
  stop_ = true;
  thread_.join();
  for (Connection& c : connections_)
    if (c.fd >= 0) ::close(c.fd);
}

void TricklingClients::open(Connection& c) {
  // A reopened slot starts over with sent 0, nothing received and a new end time. Binding to
  // sourceAddress makes the server see that address as the client.
  c = Connection{};
  c.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in from = loopbackAddress(options_.sourceAddress, 0);
  const sockaddr_in to = loopbackAddress(options_.host, options_.port);
  if (c.fd < 0 || ::bind(c.fd, reinterpret_cast<const sockaddr*>(&from), sizeof from) != 0 ||
      ::connect(c.fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0)
    throw std::runtime_error("a trickling connection cannot open");
  ::send(c.fd, options_.head.data(), options_.head.size(), MSG_NOSIGNAL);
  std::lock_guard lock(mutex_);
  ++tally_.open;
  changed_.notify_all();
}

// A status above 0 counts as answered under that status; 0, for a close or reset without a status
// line, counts as closed unanswered.
void TricklingClients::end(Connection& c, int status) {
  ::close(c.fd);
  c.fd = -1;
  c.ended = SteadyClock::now();
  std::lock_guard lock(mutex_);
  --tally_.open;
  if (status > 0)
    ++tally_.answered[status];
  else
    ++tally_.closedUnanswered;
  changed_.notify_all();
}

void TricklingClients::readFrom(Connection& c) {
  char buf[4096];
  for (;;) {
    // MSG_DONTWAIT drains everything available. EAGAIN returns with the connection open, while 0
    // (peer closed) or any other error falls through to ending it.
    const ssize_t n = ::recv(c.fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) {
      c.received.append(buf, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    // The end: an answer's status if one came before it.
    int status = 0;
    // "HTTP/1.1 408 Request Timeout" gives 408 from bytes 9 to 11. Fewer than 12 bytes or any
    // other start gives 0, and so does atoi of non-digits.
    if (c.received.rfind("HTTP/1.1 ", 0) == 0 && c.received.size() >= 12)
      status = std::atoi(c.received.substr(9, 3).c_str());
    end(c, status);
    return;
  }
}

void TricklingClients::run() {
  auto nextPiece = SteadyClock::now() + options_.interval;
  std::vector<pollfd> polls;
  std::vector<Connection*> polled;
  while (!stop_) {
    polls.clear();
    polled.clear();
    for (Connection& c : connections_)
      if (c.fd >= 0) {
        polls.push_back(pollfd{c.fd, POLLIN, 0});
        polled.push_back(&c);
      }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(nextPiece - SteadyClock::now());
    ::poll(polls.data(), polls.size(), static_cast<int>(std::clamp<int64_t>(left.count(), 0, 50)));
    for (size_t i = 0; i < polls.size(); ++i)
      if (polls[i].revents != 0) readFrom(*polled[i]);
    const auto now = SteadyClock::now();
    if (now < nextPiece) continue;
    // The next tick counts from now, so a late pass sends one piece and does not catch up.
    nextPiece = now + options_.interval;
    for (Connection& c : connections_) {
      // A negative pieces means no limit.
      if (c.fd >= 0 && (options_.pieces < 0 || c.sent < options_.pieces)) {
        ::send(c.fd, options_.piece.data(), options_.piece.size(), MSG_NOSIGNAL);
        ++c.sent;
      } else if (c.fd < 0 && options_.reopen && now - c.ended >= options_.interval) {
        open(c);
      }
    }
  }
}

TricklingTally TricklingClients::tally() const {
  std::lock_guard lock(mutex_);
  return tally_;
}

bool TricklingClients::waitUntil(const std::function<bool(const TricklingTally&)>& done,
                                 std::chrono::milliseconds bound) const {
  std::unique_lock lock(mutex_);
  // The predicate is checked at once and after each notify. When bound passes, the result is
  // done's last value.
  return changed_.wait_for(lock, bound, [&] { return done(tally_); });
}

}  // namespace tovela::backend_testing
