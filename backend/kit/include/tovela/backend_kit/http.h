// HTTP/1.1 requests over a replaceable transport.
//
// A transport performs blocking requests; callers run it on worker threads. One
// transport may be used from several threads at once. `send` returns a whole
// response; `openStream` returns once the response head has arrived and then
// hands out the body piece by piece (for long-lived event streams).
//
// Failures to reach the server or broken connections throw TransportError; any
// HTTP status, 4xx and 5xx included, is a normal response.
#ifndef TOVELA_BACKEND_KIT_HTTP_H_
#define TOVELA_BACKEND_KIT_HTTP_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tovela::backend_kit {

class TransportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// The value of the first header named `name` (compared without case), if any.
std::optional<std::string> findHeader(const HttpHeaders& headers, const std::string& name);

// An absolute http or https URL split into its parts.
struct Url {
  std::string scheme;  // "http" or "https", lower case
  std::string host;    // without brackets for IPv6 literals
  uint16_t port = 0;   // the scheme's default when the URL names none
  std::string target;  // path and query, at least "/"
};

// Throws std::invalid_argument for anything that is not an absolute http(s) URL.
Url parseUrl(const std::string& url);

// True for "localhost", 127.0.0.0/8 and ::1.
bool isLoopbackHost(const std::string& host);

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  HttpHeaders headers;
  std::string body;
};

struct HttpResponse {
  int status = 0;
  HttpHeaders headers;
  std::string body;
};

// A response whose body is read incrementally.
class HttpStream {
 public:
  virtual ~HttpStream() = default;
  virtual int status() const = 0;
  virtual const HttpHeaders& headers() const = 0;
  // Blocks for the next piece of the body; nullopt once the body has ended or the
  // stream was cancelled. Throws TransportError when the connection breaks.
  virtual std::optional<std::string> read() = 0;
  // Any thread: makes a pending and every later read() return nullopt.
  virtual void cancel() = 0;
};

class HttpTransport {
 public:
  virtual ~HttpTransport() = default;
  // The whole response: by default the stream of openStream() read to its end.
  virtual HttpResponse send(const HttpRequest& request);
  virtual std::unique_ptr<HttpStream> openStream(const HttpRequest& request) = 0;
};

// The response of `stream` with its body read to the end. A body longer than
// `maxBodyBytes` throws TransportError once the bound is passed; the rest is not read.
HttpResponse readWholeResponse(HttpStream& stream, size_t maxBodyBytes = SIZE_MAX);

// The platform's transport: WinHTTP on Windows, plain sockets elsewhere (the
// socket transport speaks http only).
std::unique_ptr<HttpTransport> makePlatformTransport();

}  // namespace tovela::backend_kit

#endif  // TOVELA_BACKEND_KIT_HTTP_H_
