// An HTTP client for one GET, with no headers and no time-out of the caller's own.
//
// httpGet() runs the request on a worker thread and completes on the caller's
// loop with the status, the body's bytes and the content type; it fails
// (std::runtime_error) when the server cannot be reached, the exchange breaks or
// the body is longer than `maxBodyBytes` (the rest is then not read). Any status
// is a response. Redirects follow the platform's rules (WinHTTP on Windows; none
// natively, where only http is spoken).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tovela/async/task.h"

namespace tovela::packages {

struct HttpGetResponse {
  int statusCode = 0;
  std::vector<uint8_t> bodyBytes;
  std::optional<std::string> contentType;

  // The body as UTF-8 text, decoded by decodeHttpBody().
  std::string body() const;
};

async::Task<HttpGetResponse> httpGet(std::string url, size_t maxBodyBytes);

// The character-set rule: UTF-8 for application/json without a charset parameter;
// the named charset when it is one this client knows (UTF-8, US-ASCII,
// ISO-8859-1 and their usual aliases); ISO-8859-1 in every other case, also
// without a content type. Malformed bytes become U+FFFD.
std::string decodeHttpBody(const std::vector<uint8_t>& bytes,
                           const std::optional<std::string>& contentType);

}  // namespace tovela::packages
