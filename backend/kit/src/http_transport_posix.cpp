// HTTP/1.1 over plain POSIX sockets, one connection per request.
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "http_response_parser.h"
#include "tovela/backend_kit/http.h"

namespace tovela::backend_kit {

namespace {

class Connection {
 public:
  explicit Connection(const Url& url) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(url.port);
    const int status = ::getaddrinfo(url.host.c_str(), port.c_str(), &hints, &found);
    if (status != 0) {
      throw TransportError("cannot resolve " + url.host + ": " + ::gai_strerror(status));
    }
    int lastError = 0;
    for (addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
      const int fd = ::socket(entry->ai_family, entry->ai_socktype, entry->ai_protocol);
      if (fd < 0) {
        lastError = errno;
        continue;
      }
      if (::connect(fd, entry->ai_addr, entry->ai_addrlen) == 0) {
        fd_ = fd;
        break;
      }
      lastError = errno;
      ::close(fd);
    }
    ::freeaddrinfo(found);
    if (fd_ < 0) {
      throw TransportError("cannot connect to " + url.host + ":" + port + ": " +
                           std::strerror(lastError));
    }
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() {
    if (fd_ >= 0) ::close(fd_);
  }

  void writeAll(const std::string& data) {
    size_t written = 0;
    while (written < data.size()) {
      const ssize_t n = ::send(fd_, data.data() + written, data.size() - written, MSG_NOSIGNAL);
      if (n < 0) {
        if (errno == EINTR) continue;
        throw TransportError(std::string("cannot send request: ") + std::strerror(errno));
      }
      written += static_cast<size_t>(n);
    }
  }

  // Empty at the end of the connection.
  std::string readSome() {
    char buffer[16384];
    for (;;) {
      const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n >= 0) return std::string(buffer, static_cast<size_t>(n));
      if (errno == EINTR) continue;
      if (cancelled_.load()) return {};
      throw TransportError(std::string("connection broken: ") + std::strerror(errno));
    }
  }

  void cancel() {
    cancelled_.store(true);
    ::shutdown(fd_, SHUT_RDWR);
  }
  bool cancelled() const { return cancelled_.load(); }

 private:
  int fd_ = -1;
  std::atomic<bool> cancelled_{false};
};

std::string formatRequest(const Url& url, const HttpRequest& request) {
  std::string text = request.method + " " + url.target + " HTTP/1.1\r\n";
  const bool ipv6 = url.host.find(':') != std::string::npos;
  text +=
      "Host: " + (ipv6 ? "[" + url.host + "]" : url.host) + ":" + std::to_string(url.port) + "\r\n";
  text += "Connection: close\r\n";
  for (const auto& [name, value] : request.headers) {
    if (value.find_first_of("\r\n") != std::string::npos ||
        name.find_first_of("\r\n:") != std::string::npos) {
      throw std::invalid_argument("header with a line break: " + name);
    }
    text += name + ": " + value + "\r\n";
  }
  if (!request.body.empty() || request.method == "POST" || request.method == "PUT" ||
      request.method == "PATCH") {
    text += "Content-Length: " + std::to_string(request.body.size()) + "\r\n";
  }
  text += "\r\n";
  text += request.body;
  return text;
}

// Reads the response head and then the body through the shared parser.
class SocketStream : public HttpStream {
 public:
  SocketStream(const HttpRequest& request) : url_(parseUrl(request.url)) {
    if (url_.scheme != "http") {
      throw TransportError("this transport speaks http only, not " + url_.scheme);
    }
    connection_ = std::make_unique<Connection>(url_);
    connection_->writeAll(formatRequest(url_, request));
    parser_.setBodyless(request.method == "HEAD");
    while (!parser_.headComplete()) {
      const std::string data = connection_->readSome();
      if (data.empty()) throw TransportError("connection closed before the response head");
      parser_.feed(data);
    }
  }

  int status() const override { return parser_.status(); }
  const HttpHeaders& headers() const override { return parser_.headers(); }

  std::optional<std::string> read() override {
    for (;;) {
      if (connection_->cancelled()) return std::nullopt;
      std::string piece = parser_.takeBody();
      if (!piece.empty()) return piece;
      if (parser_.bodyComplete()) return std::nullopt;
      const std::string data = connection_->readSome();
      if (connection_->cancelled()) return std::nullopt;
      if (data.empty()) {
        parser_.finish();  // throws when the body was cut short
        piece = parser_.takeBody();
        if (!piece.empty()) return piece;
        return std::nullopt;
      }
      parser_.feed(data);
    }
  }

  void cancel() override { connection_->cancel(); }

 private:
  Url url_;
  std::unique_ptr<Connection> connection_;
  HttpResponseParser parser_;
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
