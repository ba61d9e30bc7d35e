/*
 * Tests the UTC timestamp text form. Instants from year 0001 to 9999 must parse and format, and
 * every other shape and each calendar day that does not exist must be refused. Seconds outside
 * that range must not be formatted.
 */
#include "tovela/codec/timestamp_text.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tovela::codec {
namespace {

TEST(TimestampTextTest, ReadsAndWritesInstantsAcrossTheCalendar) {
  struct Case {
    const char* text;  // as read
    Timestamp time;
    const char* written;
  };
  // Lowercase t and z are read, but writing always uses uppercase and nine fraction digits, so
  // ".5" comes back as ".500000000".
  const Case cases[] = {
      {"1970-01-01T00:00:00Z", {0, 0}, "1970-01-01T00:00:00.000000000Z"},
      {"2026-12-16t04:06:08.123456789z",
       {1'797'393'968, 123'456'789},
       "2026-12-16T04:06:08.123456789Z"},
      {"1969-12-31T23:59:59.5Z", {-1, 500'000'000}, "1969-12-31T23:59:59.500000000Z"},
      {"2000-02-29T12:00:00.000001Z", {951'825'600, 1000}, "2000-02-29T12:00:00.000001000Z"},
      {"2024-02-29T23:59:59.123456789Z",
       {1'709'251'199, 123'456'789},
       "2024-02-29T23:59:59.123456789Z"},
      {"0001-01-01T00:00:00Z", {-62'135'596'800, 0}, "0001-01-01T00:00:00.000000000Z"},
      {"9999-12-31T23:59:59.999999999Z",
       {253'402'300'799, 999'999'999},
       "9999-12-31T23:59:59.999999999Z"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parseTimestampText(c.text), c.time);
    EXPECT_EQ(formatTimestampText(c.time), c.written);
  }
}

TEST(TimestampTextTest, RefusesOtherFormsAndDaysThatDoNotExist) {
  // Includes February 29 in the non-leap years 2026 and 1900, April 31, hour 24, minute 60, the
  // leap second 23:59:60, year 0000, a signed year, an offset in place of Z, and ten fraction
  // digits.
  for (const char* text : {"",
                           "yesterday",
                           "2026-01-01",
                           "2026-01-01T00:00:00",
                           "2026-01-01 00:00:00Z",
                           "2026-01-01T00:00:00+01:00",
                           "2026-01-01T00:00:00.Z",
                           "2026-01-01T00:00:00.1234567891Z",
                           "2026-01-01T00:00:00ZZ",
                           "2026-1-01T00:00:00Z",
                           "2026-02-29T00:00:00Z",
                           "1900-02-29T00:00:00Z",
                           "2026-04-31T00:00:00Z",
                           "2026-13-01T00:00:00Z",
                           "2026-00-10T00:00:00Z",
                           "2026-01-00T00:00:00Z",
                           "2026-01-01T24:00:00Z",
                           "2026-01-01T00:60:00Z",
                           "2026-12-31T23:59:60Z",
                           "0000-01-01T00:00:00Z",
                           "+999-01-01T00:00:00Z"}) {
    EXPECT_EQ(parseTimestampText(text), std::nullopt) << text;
  }
}

TEST(TimestampTextTest, WritesOnlyTheYearsItCanRead) {
  // One second before 0001-01-01 and one second after the last second of 9999, just outside the
  // edges the first test reads.
  EXPECT_THROW(formatTimestampText({-62'135'596'801, 0}), std::out_of_range);
  EXPECT_THROW(formatTimestampText({253'402'300'800, 0}), std::out_of_range);
}

}  // namespace
}  // namespace tovela::codec
