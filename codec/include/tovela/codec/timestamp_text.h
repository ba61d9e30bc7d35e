// The text form of an instant on the wire: RFC 3339 in UTC.
//
// Written as "YYYY-MM-DDTHH:MM:SS.fffffffffZ" (nine fraction digits); read as
// "YYYY-MM-DDTHH:MM:SS[.f]Z" with one to nine fraction digits, "T" and "Z" in
// either case, a real calendar date (leap years included) in the years 0001 to
// 9999, and no leap second. Pure functions: safe on any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tovela/codec/value.h"

namespace tovela::codec {

// An instant to the nanosecond: whole seconds since 1970-01-01T00:00:00Z (negative
// before it) and the nanoseconds after them.
struct PreciseTime {
  int64_t seconds = 0;
  int32_t nanos = 0;  // 0 ... 999'999'999
  auto operator<=>(const PreciseTime&) const = default;
};

// Throws std::out_of_range for a time outside the years 0001 to 9999.
std::string formatTimestampText(PreciseTime time);
// nullopt for text of any other form, or a date or time that does not exist.
std::optional<PreciseTime> parseTimestampText(std::string_view text);

// A channel timestamp has microseconds: nanoseconds read beyond them are dropped.
PreciseTime preciseTime(Timestamp timestamp);
Timestamp channelTimestamp(PreciseTime time);

}  // namespace tovela::codec
