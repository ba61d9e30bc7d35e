/*
 * Checks the event stream parser on one stream that mixes line endings, a byte order mark, a
 * comment, an event without data and an unfinished tail. The stream is fed in two pieces, split at
 * every position.
 */
#include <gtest/gtest.h>

#include "tovela/backend_kit/event_stream_parser.h"

namespace tovela::backend_kit {
namespace {

std::vector<std::pair<std::string, std::string>> typesAndData(
    const std::vector<ServerEvent>& events) {
  std::vector<std::pair<std::string, std::string>> result;
  for (const auto& event : events) result.emplace_back(event.type, event.data);
  return result;
}

const std::string kStream =
    "\xEF\xBB\xBF: keep-alive comment\r\n"
    "event: snapshot\r\n"
    "data: {\"documents\":[]}\r\n"
    "\r\n"
    "event: heartbeat\n"
    "data: {}\n"
    "\n"
    "data:first\rdata: second\r\r"
    "event: no-data\n\n"
    "event: error\n"
    "id: 7\n"
    "data: {\"error\":1}\n"
    "\n"
    "data: unfinished";

// The BOM and comment give nothing, data lines join with "\n", an event without data gives
// nothing, and the unterminated tail is held back. An event without a type is "message".
const std::vector<std::pair<std::string, std::string>> kExpected = {
    {"snapshot", "{\"documents\":[]}"},
    {"heartbeat", "{}"},
    {"message", "first\nsecond"},
    {"error", "{\"error\":1}"},
};

TEST(EventStreamParserTest, GivesTheSameEventsForEverySplitOfTheStream) {
  for (size_t split = 0; split <= kStream.size(); ++split) {
    SCOPED_TRACE(split);
    EventStreamParser parser;
    auto events = parser.feed(kStream.substr(0, split));
    const auto rest = parser.feed(kStream.substr(split));
    events.insert(events.end(), rest.begin(), rest.end());
    EXPECT_EQ(typesAndData(events), kExpected);
  }
}

TEST(EventStreamParserTest, KeepsTheLastIdForLaterEvents) {
  EventStreamParser parser;
  const auto events = parser.feed("id: 3\ndata: a\n\ndata: b\n\n");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].id, "3");
  EXPECT_EQ(events[1].id, "3");
}

}  // namespace
}  // namespace tovela::backend_kit
