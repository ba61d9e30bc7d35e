// Incremental parser of one HTTP/1.1 response: status line, headers, and a body
// framed by Content-Length, chunked transfer coding, or the end of the connection.
#ifndef TOVELA_BACKEND_KIT_HTTP_RESPONSE_PARSER_H_
#define TOVELA_BACKEND_KIT_HTTP_RESPONSE_PARSER_H_

#include <cstdint>
#include <string>

#include "tovela/backend_kit/http.h"

namespace tovela::backend_kit {

class HttpResponseParser {
 public:
  // For responses to HEAD: no body whatever the headers say.
  void setBodyless(bool bodyless) { bodyless_ = bodyless; }

  // Throws TransportError on a malformed response.
  void feed(const std::string& data);
  // The connection ended; throws TransportError when the body was cut short.
  void finish();

  bool headComplete() const { return state_ != State::Head; }
  bool bodyComplete() const { return state_ == State::Done; }
  int status() const { return status_; }
  const HttpHeaders& headers() const { return headers_; }
  // The body bytes decoded so far and not yet taken.
  std::string takeBody();

 private:
  enum class State { Head, Fixed, ChunkSize, ChunkData, ChunkDataEnd, Trailer, UntilClose, Done };
  void parseHead(const std::string& head);
  void process();

  State state_ = State::Head;
  bool bodyless_ = false;
  std::string pending_;
  std::string body_;
  int status_ = 0;
  HttpHeaders headers_;
  uint64_t remaining_ = 0;
};

}  // namespace tovela::backend_kit

#endif  // TOVELA_BACKEND_KIT_HTTP_RESPONSE_PARSER_H_
