/*
 * Splits absolute http and https URLs into scheme, host, port and target, finds headers by
 * case-insensitive name, recognises loopback hosts, and drains an HttpStream into one HttpResponse
 * under a body size cap. HttpTransport::send is the whole-response path: it opens a stream through
 * openStream and passes it to readWholeResponse, which reads pieces until read() returns nothing.
 */
#include "tovela/backend_kit/http.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace tovela::backend_kit {

namespace {

std::string lowerAscii(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

// Scans linearly and returns the first match; because lowercased copies are compared,
// "content-length" finds "Content-Length". With no match the result is nullopt.
std::optional<std::string> findHeader(const HttpHeaders& headers, const std::string& name) {
  const std::string wanted = lowerAscii(name);
  for (const auto& [key, value] : headers) {
    if (lowerAscii(key) == wanted) return value;
  }
  return std::nullopt;
}

Url parseUrl(const std::string& url) {
  const auto schemeEnd = url.find("://");
  if (schemeEnd == std::string::npos) throw std::invalid_argument("not an absolute URL: " + url);
  Url result;
  result.scheme = lowerAscii(url.substr(0, schemeEnd));
  if (result.scheme == "http") {
    result.port = 80;
  } else if (result.scheme == "https") {
    result.port = 443;
  } else {
    throw std::invalid_argument("unsupported URL scheme: " + result.scheme);
  }
  const auto authorityStart = schemeEnd + 3;
  // The authority runs up to the first '/', '?' or '#', or to the end of the string.
  auto authorityEnd = url.find_first_of("/?#", authorityStart);
  if (authorityEnd == std::string::npos) authorityEnd = url.size();
  std::string authority = url.substr(authorityStart, authorityEnd - authorityStart);
  if (authority.find('@') != std::string::npos) {
    throw std::invalid_argument("URLs with user information are not supported");
  }
  std::string portText;
  // A bracketed IPv6 literal takes the host from inside the brackets, so "[::1]:8080" gives host
  // "::1" and port text "8080"; any character after ']' other than ':' is rejected.
  if (!authority.empty() && authority.front() == '[') {
    const auto close = authority.find(']');
    if (close == std::string::npos) throw std::invalid_argument("bad IPv6 address in URL");
    result.host = authority.substr(1, close - 1);
    if (close + 1 < authority.size()) {
      if (authority[close + 1] != ':') throw std::invalid_argument("bad authority in URL");
      portText = authority.substr(close + 2);
    }
  } else {
    // The split is at the last colon; with no colon, substr(0, npos) keeps the whole authority as
    // the host.
    const auto colon = authority.rfind(':');
    result.host = authority.substr(0, colon);
    if (colon != std::string::npos) portText = authority.substr(colon + 1);
  }
  if (result.host.empty()) throw std::invalid_argument("URL without host: " + url);
  if (!portText.empty()) {
    unsigned value = 0;
    const auto [end, error] =
        std::from_chars(portText.data(), portText.data() + portText.size(), value);
    // The port must be all digits and lie in 1..65535, so "0", "8a" and "70000" all throw.
    if (error != std::errc() || end != portText.data() + portText.size() || value == 0 ||
        value > 65535) {
      throw std::invalid_argument("bad port in URL: " + url);
    }
    result.port = static_cast<uint16_t>(value);
  }
  std::string rest = url.substr(authorityEnd);
  const auto hash = rest.find('#');
  if (hash != std::string::npos) rest.erase(hash);
  if (rest.empty() || rest.front() != '/') rest.insert(rest.begin(), '/');
  result.target = rest;
  return result;
}

bool isLoopbackHost(const std::string& host) {
  const std::string lower = lowerAscii(host);
  if (lower == "localhost" || lower == "::1") return true;
  // Dotted IPv4 in 127.0.0.0/8.
  if (lower.rfind("127.", 0) != 0) return false;
  int parts = 0;
  size_t start = 0;
  while (start <= lower.size()) {
    auto end = lower.find('.', start);
    if (end == std::string::npos) end = lower.size();
    const std::string part = lower.substr(start, end - start);
    if (part.empty() || part.size() > 3 ||
        !std::all_of(part.begin(), part.end(), [](unsigned char c) { return std::isdigit(c); }) ||
        std::stoi(part) > 255) {
      return false;
    }
    ++parts;
    start = end + 1;
  }
  return parts == 4;
}

HttpResponse HttpTransport::send(const HttpRequest& request) {
  return readWholeResponse(*openStream(request));
}

HttpResponse readWholeResponse(HttpStream& stream, size_t maxBodyBytes) {
  HttpResponse response;
  response.status = stream.status();
  response.headers = stream.headers();
  while (auto piece = stream.read()) {
    // The check is written as a subtraction because the body never exceeds maxBodyBytes, so the
    // difference cannot wrap. The stream is cancelled before the throw so that the connection is
    // given up.
    if (piece->size() > maxBodyBytes - response.body.size()) {
      stream.cancel();
      throw TransportError("the response body is longer than " + std::to_string(maxBodyBytes) +
                           " bytes");
    }
    response.body += *piece;
  }
  return response;
}

}  // namespace tovela::backend_kit
