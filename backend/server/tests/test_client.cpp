/*
 * Test client helpers for an HTTP service. `send` makes one blocking request per call over a new
 * Boost.Beast connection. `EventStream` opens a raw socket, posts a listen request and reads the
 * status line and headers in its constructor. `next` then splits the remaining bytes into
 * server-sent-event blocks. The `pending_` buffer carries any bytes past the headers from the
 * constructor into `next`, and leftover bytes from one `next` call into the following one.
 */
#include "test_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace tovela::backend::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using nlohmann::json;

// The body is parsed without throwing, so a body that is not JSON yields a discarded value and the
// method returns empty. For example, {"error":{"code":"x"}} gives "x".
std::string HttpResult::code() const {
  auto j = json::parse(body, nullptr, false);
  if (j.is_object() && j.contains("error")) return j["error"].value("code", "");
  return "";
}

HttpResult TestClient::send(const std::string& method, const std::string& path,
                            const std::string& body, std::optional<Headers> override) const {
  // An override replaces the stored headers as a whole; the two sets are not merged.
  const Headers& h = override ? *override : headers_;
  asio::io_context io;
  beast::tcp_stream stream(io);
  // The stream has a single expiry, so connect, write and read all share one `kAnswerBound`
  // budget.
  stream.expires_after(kAnswerBound);
  stream.connect(asio::ip::tcp::endpoint(asio::ip::make_address(host_), port_));
  http::request<http::string_body> req(http::string_to_verb(method), path, 11);
  req.set(http::field::host, host_);
  if (!h.project.empty()) req.set("X-Tovela-Project", h.project);
  if (!h.apiKey.empty()) req.set("X-Tovela-Api-Key", h.apiKey);
  if (!h.token.empty()) req.set(http::field::authorization, "Bearer " + h.token);
  // POST and PATCH always get a JSON content type and a Content-Length, even when the body is
  // empty; `prepare_payload` sets the length.
  if (!body.empty() || method == "POST" || method == "PATCH") {
    req.set(http::field::content_type, "application/json");
    req.body() = body;
    req.prepare_payload();
  }
  // A service that refuses a request from its headers (413) answers and closes while the
  // body is still on its way: writing the rest then fails, and the answer is there to read.
  beast::error_code writeError;
  http::write(stream, req, writeError);
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  parser.body_limit(64 * 1024 * 1024);
  beast::error_code readError;
  http::read(stream, buffer, parser, readError);
  // A failed write only throws if the read also fails, and in that case the write error is
  // reported as the cause.
  if (readError) throw beast::system_error(writeError ? writeError : readError);
  auto& res = parser.get();
  HttpResult r;
  r.status = static_cast<int>(res.result_int());
  r.body = res.body();
  if (auto it = res.find(http::field::retry_after); it != res.end())
    r.retryAfter = std::string(it->value());
  beast::error_code ec;
  // Shutdown errors go into `ec` and are ignored, so the result is returned even if the peer has
  // already closed.
  stream.socket().shutdown(asio::ip::tcp::socket::shutdown_both, ec);
  return r;
}

EventStream::EventStream(const TestClient& client, const std::string& collection, const json& query,
                         int receiveBuffer) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The buffer is set only when `receiveBuffer` is positive, and before connect, so it applies to
  // this connection; otherwise the system default stays.
  if (receiveBuffer > 0)
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(client.port());
  inet_pton(AF_INET, client.host().c_str(), &addr.sin_addr);
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
    throw std::runtime_error("cannot connect");
  const std::string body = query.dump();
  std::string req = "POST /v1/collections/" + collection + "/listen HTTP/1.1\r\nHost: x\r\n";
  req += "X-Tovela-Project: " + client.headers().project + "\r\n";
  req += "X-Tovela-Api-Key: " + client.headers().apiKey + "\r\n";
  if (!client.headers().token.empty())
    req += "Authorization: Bearer " + client.headers().token + "\r\n";
  req += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  // `MSG_NOSIGNAL` keeps a closed peer from raising SIGPIPE. A send that writes fewer bytes than
  // the request counts as a failure.
  if (::send(fd_, req.data(), req.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(req.size()))
    throw std::runtime_error("cannot send");
  // Read the status line and headers.
  const auto deadline = std::chrono::steady_clock::now() + kAnswerBound;
  // One deadline covers every poll in this loop, so a slow trickle of bytes cannot stretch the
  // wait beyond `kAnswerBound`.
  while (pending_.find("\r\n\r\n") == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd p{fd_, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
      throw std::runtime_error("no answer to the listen request");
    char buf[4096];
    const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) throw std::runtime_error("the listen request was closed without an answer");
    pending_.append(buf, static_cast<size_t>(n));
  }
  // The status code is taken from characters 9 to 11 of the status line, for example "200" in
  // "HTTP/1.1 200 OK".
  status_ = std::stoi(pending_.substr(9, 3));
  const size_t end = pending_.find("\r\n\r\n");
  head_ = pending_.substr(0, end + 2);
  // Bytes after the blank line stay in `pending_`, as the start of the event stream or of the
  // error body.
  pending_ = pending_.substr(end + 4);
  if (status_ != 200) {
    // Read the error body to its end (Content-Length is small).
    pollfd p{fd_, POLLIN, 0};
    // This loop stops once `pending_` parses as complete JSON, when the peer closes, or when a
    // poll times out.
    while (::poll(&p, 1, static_cast<int>(kAnswerBound.count())) > 0) {
      char buf[4096];
      const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) break;
      pending_.append(buf, static_cast<size_t>(n));
      if (json::accept(pending_)) break;
    }
  }
}

EventStream::~EventStream() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<Event> EventStream::next(std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  for (;;) {
    // Each event is a block ending in "\n\n". For example, "event: change\ndata: {...}\n\n" fills
    // the type and the data. A later data line overwrites an earlier one, and malformed JSON makes
    // the parse throw.
    const size_t end = pending_.find("\n\n");
    if (end != std::string::npos) {
      const std::string block = pending_.substr(0, end);
      pending_.erase(0, end + 2);
      Event e;
      size_t pos = 0;
      while (pos < block.size()) {
        size_t eol = block.find('\n', pos);
        if (eol == std::string::npos) eol = block.size();
        const std::string line = block.substr(pos, eol - pos);
        if (line.rfind("event: ", 0) == 0) e.type = line.substr(7);
        if (line.rfind("data: ", 0) == 0) e.data = json::parse(line.substr(6));
        pos = eol + 1;
      }
      return e;
    }
    // After the peer closes, events already buffered are still returned first; after that, every
    // call returns nullopt.
    if (ended_) return std::nullopt;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd p{fd_, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
      return std::nullopt;
    char buf[65536];
    const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    // A receive of zero bytes or an error marks the stream as ended, then loops back so that any
    // buffered block is still returned.
    if (n <= 0) {
      ended_ = true;
      continue;
    }
    pending_.append(buf, static_cast<size_t>(n));
  }
}

std::optional<Event> EventStream::nextNonHeartbeat(std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    // Each call to `next` gets only the time left, so a run of heartbeats cannot extend the
    // overall bound.
    auto e = next(left);
    if (!e || e->type != "heartbeat") return e;
  }
}

Account signUp(const TestClient& client, const std::string& email, const std::string& password) {
  auto r = client.post("/v1/accounts/sign-up", {{"email", email}, {"password", password}});
  if (r.status != 200) throw std::runtime_error("sign-up failed: " + r.body);
  auto j = r.json();
  return Account{j["user"]["uid"], j["user"]["email"], j["token"]};
}

}  // namespace tovela::backend::testing
