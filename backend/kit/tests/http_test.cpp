/*
 * Tests URL splitting, loopback detection and the choice of base URL, each with a table of inputs
 * and the expected parts or results.
 */
#include <gtest/gtest.h>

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
  // The scheme is lowercased, a missing port defaults to 80 or 443, a missing path becomes "/",
  // the fragment is dropped and brackets are stripped from an IPv6 host.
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
  // Each case lacks a scheme, uses a scheme other than http or https, has no host, carries user
  // info, or has a port of 0, above 65535, non-numeric or after an unclosed bracket.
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
  // Loopback means localhost in any case, ::1, or a complete dotted IPv4 address starting with
  // 127. A name that only begins with such an address does not count.
  for (const char* host :
       {"example.com", "128.0.0.1", "127.0.0", "127.0.0.256", "127.0.0.1.nip.io", "10.0.0.1"}) {
    EXPECT_FALSE(isLoopbackHost(host)) << host;
  }
}

TEST(ServiceBaseUrlTest, UsesPlainHttpOnlyOnThisMachine) {
  EXPECT_EQ(serviceBaseUrl("127.0.0.1:8787"), "http://127.0.0.1:8787");
  EXPECT_EQ(serviceBaseUrl("localhost:1"), "http://localhost:1");
  EXPECT_EQ(serviceBaseUrl("tovela.example.com"), "https://tovela.example.com:443");
  // An explicit scheme is kept as given, even for a loopback host.
  EXPECT_EQ(serviceBaseUrl("https://127.0.0.1:9"), "https://127.0.0.1:9");
  EXPECT_THROW(serviceBaseUrl(""), std::invalid_argument);
  EXPECT_THROW(serviceBaseUrl("example.com/path"), std::invalid_argument);
}

}  // namespace
}  // namespace tovela::backend_kit
