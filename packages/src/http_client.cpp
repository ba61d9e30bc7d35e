/*
 * Turns HTTP body bytes into UTF-8 text by a character-set rule, and runs whole-response GET
 * requests off the calling thread. decodeHttpBody picks a charset from the Content-Type header
 * through parseContentType, knownCharset and charsetFor. It then decodes as UTF-8 with bad
 * sequences replaced, as ASCII with high bytes replaced, or as Latin-1 with each byte its own code
 * point. httpGet runs the request on a shared two-worker pool and returns the status, raw bytes
 * and Content-Type; body() decodes them when asked.
 */
#include "tovela/packages/http_client.h"
#include "tovela/text/utf8.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "tovela/async/worker_pool.h"
#include "tovela/backend_kit/http.h"

namespace tovela::packages {

namespace {

// Takes the text by value and returns the changed copy; each byte goes through unsigned char so a
// byte above 0x7F never reaches std::tolower as a negative value.
std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Strips only spaces and tabs at both ends; for example " utf-8\t" gives "utf-8", and an all-blank
// input gives an empty string.
std::string trim(const std::string& text) {
  const auto begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return {};
  const auto end = text.find_last_not_of(" \t");
  return text.substr(begin, end - begin + 1);
}

enum class Charset { Utf8, Ascii, Latin1 };

// The media type (lower case) and the charset parameter, if any.
std::pair<std::string, std::optional<std::string>> parseContentType(const std::string& value) {
  const auto semicolon = value.find(';');
  // When there is no semicolon, substr with npos takes the whole value, so "Application/JSON "
  // becomes "application/json".
  std::string mediaType = lower(trim(value.substr(0, semicolon)));
  std::optional<std::string> charset;
  size_t start = semicolon;
  while (start != std::string::npos) {
    // Each pass takes the text between this semicolon and the next as one parameter; a parameter
    // without '=' is skipped, and a later charset parameter overrides an earlier one.
    const auto next = value.find(';', start + 1);
    const std::string parameter =
        value.substr(start + 1, next == std::string::npos ? std::string::npos : next - start - 1);
    const auto equals = parameter.find('=');
    if (equals != std::string::npos && lower(trim(parameter.substr(0, equals))) == "charset") {
      std::string name = trim(parameter.substr(equals + 1));
      // Quotes are removed only when both ends have one, so "\"UTF-8\"" becomes utf-8 after
      // lower-casing.
      if (name.size() >= 2 && name.front() == '"' && name.back() == '"') {
        name = name.substr(1, name.size() - 2);
      }
      charset = lower(name);
    }
    start = next;
  }
  return {mediaType, charset};
}

// Compares against lower-cased aliases only, which is why the caller lower-cases the name first;
// any name not listed gives nullopt.
std::optional<Charset> knownCharset(const std::string& name) {
  if (name == "utf-8" || name == "utf8") return Charset::Utf8;
  if (name == "us-ascii" || name == "ascii" || name == "iso646-us" || name == "ansi_x3.4-1968" ||
      name == "us" || name == "cp367" || name == "ibm367" || name == "csascii") {
    return Charset::Ascii;
  }
  if (name == "iso-8859-1" || name == "iso_8859-1" || name == "iso8859-1" || name == "latin1" ||
      name == "l1" || name == "iso-ir-100" || name == "cp819" || name == "ibm819" ||
      name == "iso_8859-1:1987" || name == "csisolatin1") {
    return Charset::Latin1;
  }
  return std::nullopt;
}

// No header means Latin-1. A known charset parameter wins, and an unknown one falls back to
// Latin-1 even for JSON, so "application/json; charset=x-unknown" turns C3 A9 into two characters.
// Without a charset, only application/json is UTF-8.
Charset charsetFor(const std::optional<std::string>& contentType) {
  if (!contentType) return Charset::Latin1;
  const auto [mediaType, charset] = parseContentType(*contentType);
  if (charset) return knownCharset(*charset).value_or(Charset::Latin1);
  return mediaType == "application/json" ? Charset::Utf8 : Charset::Latin1;
}

// Created with two workers on first use and shared by every httpGet call.
async::WorkerPool& requestWorkers() {
  // Never destroyed: a request still running at exit must not join a dead pool.
  static async::WorkerPool* pool = new async::WorkerPool(2);
  return *pool;
}

}  // namespace

std::string decodeHttpBody(const std::vector<uint8_t>& bytes,
                           const std::optional<std::string>& contentType) {
  switch (charsetFor(contentType)) {
    case Charset::Utf8:
      return text::toValidUtf8(
          std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    case Charset::Ascii: {
      std::string out;
      for (uint8_t byte : bytes) {
        // Bytes below 0x80 pass through, and each higher byte becomes one U+FFFD; for example
        // "a\xE9" yields a followed by EF BF BD.
        text::appendUtf8(out, byte < 0x80 ? char32_t{byte} : text::kReplacementCharacter);
      }
      return out;
    }
    case Charset::Latin1:
      break;
  }
  // Latin-1: each byte value is the code point, so E9 is appended as C3 A9.
  std::string out;
  for (uint8_t byte : bytes) text::appendUtf8(out, byte);
  return out;
}

// Decodes again on every call; bodyBytes keeps the raw bytes.
std::string HttpGetResponse::body() const {
  return decodeHttpBody(bodyBytes, contentType);
}

// The lambda copies url and the limit, so it owns them when it runs on a worker thread.
async::Task<HttpGetResponse> httpGet(std::string url, size_t maxBodyBytes) {
  // Temporaries stay out of the co_await expression (GCC 12 destroys them twice).
  auto request = [url, maxBodyBytes] {
    // Built on the first request and shared by every later request on either worker.
    static const auto transport = backend_kit::makePlatformTransport();
    backend_kit::HttpRequest get;
    get.method = "GET";
    get.url = url;
    backend_kit::HttpResponse answer;
    try {
      // The byte limit is passed to readWholeResponse; the tests expect a body one byte over the
      // limit to end in std::runtime_error.
      answer = backend_kit::readWholeResponse(*transport->openStream(get), maxBodyBytes);
    } catch (const std::invalid_argument& error) {
      // Rethrown as std::runtime_error with the same message.
      throw std::runtime_error(error.what());
    }
    HttpGetResponse result;
    result.statusCode = answer.status;
    result.bodyBytes.assign(answer.body.begin(), answer.body.end());
    // An absent header leaves contentType empty, which body() then decodes as Latin-1.
    result.contentType = backend_kit::findHeader(answer.headers, "Content-Type");
    return result;
  };
  // The coroutine resumes with the lambda's result from the pool, or rethrows the exception the
  // lambda threw.
  auto reply = async::runInBackground(requestWorkers(), std::move(request));
  HttpGetResponse response = co_await reply;
  co_return response;
}

}  // namespace tovela::packages
