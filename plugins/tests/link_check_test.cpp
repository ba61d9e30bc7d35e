/*
 * Checks absoluteUriScheme against a table of links. Each link is paired with the lower-cased
 * scheme it should yield, or with nullopt when it must be rejected. The cases cover case folding,
 * percent escapes, UTF-8 bytes, empty hosts and forbidden characters.
 */
#include <gtest/gtest.h>

#include "link_check.h"

namespace tovela::plugins {
namespace {

TEST(LinkCheckTest, AcceptsWellFormedAbsoluteLinksOnly) {
  struct Case {
    const char* link;
    std::optional<std::string> scheme;
  };
  const Case cases[] = {
      {"https://example.com/download/tovela.apk", "https"},
      {"HTTP://Example.com", "http"},
      {"mailto:family@example.com", "mailto"},
      {"tovela-test:open?x=1%20y", "tovela-test"},
      {"web+app://host/path", "web+app"},
      {"https://user@host:8443/p#frag", "https"},
      {"https://example.com/\xD9\x81", "https"},  // UTF-8 of an IRI
      {"", std::nullopt},
      {"example.com/path", std::nullopt},
      {"/relative/path", std::nullopt},
      {"https:", std::nullopt},
      {"https://", std::nullopt},
      {"https:///path", std::nullopt},
      {"https://host/with space", std::nullopt},
      {"https://host/\nline", std::nullopt},
      {"https://host/%zz", std::nullopt},
      {"https://host/%2", std::nullopt},
      {"1http://host", std::nullopt},
      {"ht tp://host", std::nullopt},
      {"https://host/<script>", std::nullopt},
  };
  for (const auto& c : cases) {
    // SCOPED_TRACE prints the failing link with the assertion, since the loop alone would not show
    // which case failed.
    SCOPED_TRACE(c.link);
    EXPECT_EQ(absoluteUriScheme(c.link), c.scheme);
  }
}

}  // namespace
}  // namespace tovela::plugins
