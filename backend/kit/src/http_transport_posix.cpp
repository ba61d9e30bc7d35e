// HTTP/1.1 over plain sockets, one connection per request; Boost.Beast reads the
// responses.
//
// There is no receive time-out: event streams stay open for as long as the
// service keeps them. cancel() shuts the socket down at the system level, which
// makes a blocked read on the stream's own thread return at once.
#include <sys/socket.h>

#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <limits>
#include <optional>

#include "tovela/backend_kit/http.h"

namespace tovela::backend_kit {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

constexpr size_t kHeadLimit = 64 * 1024;

http::request<http::string_body> makeBeastRequest(const Url& url, const HttpRequest& request) {
  http::request<http::string_body> message;
  message.method_string(request.method);
  message.target(url.target);
  message.version(11);
  const bool ipv6 = url.host.find(':') != std::string::npos;
  message.set(http::field::host,
              (ipv6 ? "[" + url.host + "]" : url.host) + ":" + std::to_string(url.port));
  message.set(http::field::connection, "close");
  for (const auto& [name, value] : request.headers) {
    if (value.find_first_of("\r\n") != std::string::npos ||
        name.find_first_of("\r\n:") != std::string::npos) {
      throw std::invalid_argument("header with a line break: " + name);
    }
    message.insert(name, value);
  }
  message.body() = request.body;
  // Content-Length for every body, and for an empty one where the method expects one.
  message.prepare_payload();
  return message;
}

class SocketStream : public HttpStream {
 public:
  explicit SocketStream(const HttpRequest& request) {
    const Url url = parseUrl(request.url);
    if (url.scheme != "http") {
      throw TransportError("this transport speaks http only, not " + url.scheme);
    }
    auto message = makeBeastRequest(url, request);
    connect(url);
    beast::error_code error;
    http::write(socket_, message, error);
    if (error) throw TransportError("cannot send request: " + error.message());
    readHead(request.method == "HEAD");
  }

  int status() const override { return status_; }
  const HttpHeaders& headers() const override { return headers_; }

  std::optional<std::string> read() override {
    while (!cancelled_.load() && !parser_->is_done()) {
      char piece[16384];
      auto& body = parser_->get().body();
      body.data = piece;
      body.size = sizeof piece;
      beast::error_code error;
      // Returns as soon as anything was parsed, so events are handed out as they arrive.
      http::read_some(socket_, buffer_, *parser_, error);
      if (cancelled_.load()) break;
      if (error == http::error::need_buffer) error = {};
      if (error) throw TransportError("connection broken: " + error.message());
      const size_t got = sizeof piece - body.size;
      if (got > 0) return std::string(piece, got);
    }
    return std::nullopt;
  }

  void cancel() override {
    cancelled_.store(true);
    // Not through asio: the socket object is not safe to use from two threads.
    ::shutdown(socket_.native_handle(), SHUT_RDWR);
  }

 private:
  void connect(const Url& url) {
    const std::string port = std::to_string(url.port);
    beast::error_code error;
    tcp::resolver resolver(context_);
    const auto endpoints = resolver.resolve(url.host, port, error);
    if (error) throw TransportError("cannot resolve " + url.host + ": " + error.message());
    asio::connect(socket_, endpoints, error);
    if (error) {
      throw TransportError("cannot connect to " + url.host + ":" + port + ": " + error.message());
    }
  }

  // Reads up to the end of the final response's head; interim (1xx) responses
  // before it are skipped.
  void readHead(bool bodyless) {
    for (;;) {
      parser_.emplace();
      parser_->header_limit(kHeadLimit);
      // Event streams have no end. (Not boost::none: Boost 1.74 compares a length
      // against an empty limit as larger.)
      parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
      parser_->skip(bodyless);
      beast::error_code error;
      http::read_header(socket_, buffer_, *parser_, error);
      if (error) throw TransportError("cannot read the response head: " + error.message());
      status_ = static_cast<int>(parser_->get().result_int());
      if (status_ / 100 != 1) break;
    }
    for (const auto& field : parser_->get()) {
      headers_.emplace_back(std::string(field.name_string()), std::string(field.value()));
    }
  }

  asio::io_context context_;
  tcp::socket socket_{context_};
  beast::flat_buffer buffer_;
  std::optional<http::response_parser<http::buffer_body>> parser_;
  int status_ = 0;
  HttpHeaders headers_;
  std::atomic<bool> cancelled_{false};
};

class SocketTransport : public HttpTransport {
 public:
  std::unique_ptr<HttpStream> openStream(const HttpRequest& request) override {
    return std::make_unique<SocketStream>(request);
  }
};

}  // namespace

std::unique_ptr<HttpTransport> makePlatformTransport() {
  return std::make_unique<SocketTransport>();
}

}  // namespace tovela::backend_kit
