#include <gtest/gtest.h>

#include "http_response_parser.h"
#include "tovela/backend_kit/http.h"
#include "tovela/backend_kit/options.h"

namespace tovela::backend_kit {
namespace {

TEST(UrlTest, SplitsAbsoluteUrls) {
  struct Case {
    const char* url;
    const char* scheme;
    const char* host;
    uint16_t port;
    const char* target;
  };
  const Case cases[] = {
      {"http://127.0.0.1:8787/v1/x?a=1", "http", "127.0.0.1", 8787, "/v1/x?a=1"},
      {"HTTPS://example.com", "https", "example.com", 443, "/"},
      {"http://example.com?q", "http", "example.com", 80, "/?q"},
      {"https://[::1]:9000/p#frag", "https", "::1", 9000, "/p"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const Url url = parseUrl(c.url);
    EXPECT_EQ(url.scheme, c.scheme);
    EXPECT_EQ(url.host, c.host);
    EXPECT_EQ(url.port, c.port);
    EXPECT_EQ(url.target, c.target);
  }
}

TEST(UrlTest, RejectsWhatItCannotReach) {
  for (const char* url : {"example.com/path", "ftp://example.com/", "http:///path",
                          "http://user@example.com/", "http://example.com:0/",
                          "http://example.com:70000/", "http://example.com:8x/", "http://[::1/"}) {
    SCOPED_TRACE(url);
    EXPECT_THROW(parseUrl(url), std::invalid_argument);
  }
}

TEST(UrlTest, KnowsLoopbackHosts) {
  for (const char* host : {"localhost", "LOCALHOST", "127.0.0.1", "127.10.20.30", "::1"}) {
    EXPECT_TRUE(isLoopbackHost(host)) << host;
  }
  for (const char* host :
       {"example.com", "128.0.0.1", "127.0.0", "127.0.0.256", "127.0.0.1.nip.io", "10.0.0.1"}) {
    EXPECT_FALSE(isLoopbackHost(host)) << host;
  }
}

TEST(ServiceBaseUrlTest, UsesPlainHttpOnlyOnThisMachine) {
  EXPECT_EQ(serviceBaseUrl("127.0.0.1:8787"), "http://127.0.0.1:8787");
  EXPECT_EQ(serviceBaseUrl("localhost:1"), "http://localhost:1");
  EXPECT_EQ(serviceBaseUrl("tovela.example.com"), "https://tovela.example.com:443");
  EXPECT_EQ(serviceBaseUrl("https://127.0.0.1:9"), "https://127.0.0.1:9");
  EXPECT_THROW(serviceBaseUrl(""), std::invalid_argument);
  EXPECT_THROW(serviceBaseUrl("example.com/path"), std::invalid_argument);
}

// Feeds the response one byte at a time, the hardest split for the parser.
std::string parseBytewise(const std::string& response, HttpResponseParser& parser) {
  std::string body;
  for (char c : response) {
    parser.feed(std::string(1, c));
    body += parser.takeBody();
  }
  parser.finish();
  return body + parser.takeBody();
}

TEST(HttpResponseParserTest, ReadsBodiesOfEveryFraming) {
  struct Case {
    const char* name;
    std::string response;
    int status;
    std::string body;
  };
  const Case cases[] = {
      {"length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", 200, "hello"},
      {"chunked",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4;x=y\r\nwiki\r\n5\r\npedia\r\n0\r\n"
       "Trailer: 1\r\n\r\n",
       200, "wikipedia"},
      {"until close", "HTTP/1.0 404 Not Found\r\nContent-Type: text/plain\r\n\r\nmissing", 404,
       "missing"},
      {"interim first",
       "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\nok", 201,
       "ok"},
      {"no content", "HTTP/1.1 204 No Content\r\n\r\n", 204, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HttpResponseParser parser;
    EXPECT_EQ(parseBytewise(c.response, parser), c.body);
    EXPECT_EQ(parser.status(), c.status);
    EXPECT_TRUE(parser.bodyComplete());
  }
}

TEST(HttpResponseParserTest, ReadsHeadersCaseInsensitively) {
  HttpResponseParser parser;
  parser.feed("HTTP/1.1 200 OK\r\ncontent-TYPE:   application/json; charset=utf-8  \r\n\r\n");
  ASSERT_TRUE(parser.headComplete());
  EXPECT_EQ(findHeader(parser.headers(), "Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(findHeader(parser.headers(), "Content-Length"), std::nullopt);
}

TEST(HttpResponseParserTest, RejectsBrokenResponses) {
  const std::string cases[] = {
      "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nshort",            // cut short
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab",  // chunk cut short
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",   // bad chunk size
      "SMTP 220 hello\r\n\r\n",                                        // not HTTP
      "HTTP/1.1 20 OK\r\n\r\n",                                        // bad status
      "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n",                 // bad length
  };
  for (const auto& response : cases) {
    SCOPED_TRACE(response);
    HttpResponseParser parser;
    EXPECT_THROW(
        {
          parser.feed(response);
          parser.finish();
        },
        TransportError);
  }
}

}  // namespace
}  // namespace tovela::backend_kit
