/*
 * Tests the body-decoding rule, the JSON helpers and httpGet. Each body case pairs a Content-Type
 * and input bytes with the expected UTF-8 text. The JSON cases check text forms and the nesting
 * limit. The HTTP cases run httpGet to the end on a real-clock event loop against a
 * CannedHttpServer on loopback.
 */
#include <gtest/gtest.h>

#include "canned_http_server.h"
#include "run_task.h"
#include "tovela/async/event_loop.h"
#include "tovela/packages/http_client.h"
#include "tovela/packages/json.h"

namespace tovela::packages {
namespace {

using namespace std::chrono_literals;

// Copies byte for byte, so escaped high bytes stay single bytes.
std::vector<uint8_t> bytesOf(const std::string& text) {
  return {text.begin(), text.end()};
}

// "é" is C3 A9 in UTF-8 and E9 in ISO-8859-1.
const std::string kUtf8Body = "{\"version\":\"caf\xC3\xA9\"}";

TEST(HttpBodyTest, DecodesByTheCharacterSetRule) {
  struct Case {
    const char* name;
    std::optional<std::string> contentType;
    std::string body;
    std::string text;
  };
  // Unknown charsets and text/plain fall back to Latin-1, so the UTF-8 pair C3 A9 becomes C3 83 C2
  // A9. Malformed UTF-8 gives one EF BF BD for the C3 cut off by '(' and one for the truncated F0
  // 9F 98.
  const Case cases[] = {
      {"json without charset", "application/json", kUtf8Body, kUtf8Body},
      {"json, upper case, with a space", "Application/JSON ", kUtf8Body, kUtf8Body},
      {"json with charset=utf-8", "application/json; charset=utf-8", kUtf8Body, kUtf8Body},
      {"quoted charset", "text/plain; charset=\"UTF-8\"", kUtf8Body, kUtf8Body},
      {"json with a named latin-1", "application/json; charset=ISO-8859-1", "caf\xE9",
       "caf\xC3\xA9"},
      {"json with an unknown charset", "application/json; charset=x-unknown", "caf\xC3\xA9",
       "caf\xC3\x83\xC2\xA9"},
      {"text/plain", "text/plain", "caf\xC3\xA9", "caf\xC3\x83\xC2\xA9"},
      {"no content type", std::nullopt, "caf\xE9", "caf\xC3\xA9"},
      {"ascii with a high byte", "text/plain; charset=us-ascii", "a\xE9", "a\xEF\xBF\xBD"},
      {"malformed utf-8", "application/json", "a\xC3(b\xF0\x9F\x98", "a\xEF\xBF\xBD(b\xEF\xBF\xBD"},
      {"utf-8 outside the basic plane", "application/json", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) {
    // Names the failing case in the test output.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decodeHttpBody(bytesOf(c.body), c.contentType), c.text);
  }
}

TEST(JsonTest, DecodesAndGivesTextForms) {
  // A limit of 2 allows the top-level object and the array nested inside it.
  const Json document =
      decodeJson(R"({"version":"1.0.1","apk_url":null,"n":42,"a":[1,true]})", 2);
  EXPECT_EQ(jsonText(document["version"]), "1.0.1");
  // null gives an empty string, while numbers and arrays give their compact dumped form.
  EXPECT_EQ(jsonText(document["apk_url"]), "");
  EXPECT_EQ(jsonText(document["n"]), "42");
  EXPECT_EQ(jsonText(document["a"]), "[1,true]");
  // Text that is not JSON fails with the library's parse_error, not with JsonTooDeep.
  EXPECT_THROW(decodeJson("<html>", 2), Json::parse_error);
}

TEST(JsonTest, RefusesNestingDeeperThanAllowedWhileParsing) {
  struct Case {
    std::string text;
    bool decodes;
  };
  // With a limit of 2, two nested levels decode and a third throws. So "[[1]]" passes, while
  // "[[[1]]]" fails, and so does {"a":[{}]}, whose inner object is the third level.
  const Case cases[] = {
      {"[[1]]", true},
      {R"({"a":{"b":1},"c":[2]})", true},
      {"[[[1]]]", false},
      {R"({"a":[{}]})", false},
      {"3", true},
      // Deep enough to overflow the stack of a recursive walk, such as its text form.
      {std::string(100000, '[') + std::string(100000, ']'), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    if (c.decodes) {
      // The decoded value must dump back to the same text, which holds because these inputs are
      // already compact.
      EXPECT_EQ(jsonText(decodeJson(c.text, 2)), c.text);
    } else {
      EXPECT_THROW(decodeJson(c.text, 2), JsonTooDeep);
    }
  }
}

using testing::runToEnd;

TEST(HttpClientTest, GivesStatusBytesAndContentType) {
  testing::CannedHttpServer server({
      {"/download/version.json",
       "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
           std::to_string(kUtf8Body.size()) + "\r\nConnection: close\r\n\r\n" + kUtf8Body},
      {"/plain", "HTTP/1.1 500 Oops\r\nContent-Length: 3\r\nConnection: close\r\n\r\n\xE9!!"},
  });
  // A real clock, because the request runs on pool threads against a real socket.
  async::EventLoop loop(async::ClockKind::Real);
  async::EventLoop::Scope scope(loop);

  const HttpGetResponse ok =
      runToEnd(loop, httpGet(server.url("/download/version.json"), kUtf8Body.size()));
  EXPECT_EQ(ok.statusCode, 200);
  EXPECT_EQ(ok.contentType, "application/json");
  EXPECT_EQ(ok.body(), kUtf8Body);
  // A limit of 1 is enough for this flat object, whose only nesting is the top level.
  EXPECT_EQ(jsonText(decodeJson(ok.body(), 1)["version"]), "caf\xC3\xA9");

  const HttpGetResponse failed = runToEnd(loop, httpGet(server.url("/plain"), 100));
  EXPECT_EQ(failed.statusCode, 500);
  // The /plain response has no Content-Type, so body() decodes E9 as Latin-1, giving C3 A9.
  EXPECT_EQ(failed.contentType, std::nullopt);
  EXPECT_EQ(failed.bodyBytes, bytesOf("\xE9!!"));
  EXPECT_EQ(failed.body(), "\xC3\xA9!!");

  // An unregistered path gets the server's 404, returned as a status rather than as an exception.
  EXPECT_EQ(runToEnd(loop, httpGet(server.url("/missing"), 100)).statusCode, 404);
  // A bound one byte under the body length must fail instead of truncating the body.
  EXPECT_THROW(runToEnd(loop, httpGet(server.url("/download/version.json"), kUtf8Body.size() - 1)),
               std::runtime_error)
      << "a body longer than the bound";
}

TEST(HttpClientTest, FailsWhenTheServerCannotBeReached) {
  async::EventLoop loop(async::ClockKind::Real);
  async::EventLoop::Scope scope(loop);
  // Nothing is expected to listen on loopback port 1, so the connection fails.
  EXPECT_THROW(runToEnd(loop, httpGet("http://127.0.0.1:1/download/version.json", 100)),
               std::runtime_error);
  EXPECT_THROW(runToEnd(loop, httpGet("not a url", 100)), std::runtime_error);
}

}  // namespace
}  // namespace tovela::packages
