// The text form of an instant on the wire: RFC 3339 in UTC.
//
// Written as "YYYY-MM-DDTHH:MM:SS.fffffffffZ" (nine fraction digits); read as
// "YYYY-MM-DDTHH:MM:SS[.f]Z" with one to nine fraction digits, "T" and "Z" in
// either case, a real calendar date (leap years included) in the years 0001 to
// 9999, and no leap second. Pure functions: safe on any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tovela/codec/value.h"

namespace tovela::codec {

// Throws std::out_of_range for a time outside the years 0001 to 9999.
std::string formatTimestampText(Timestamp time);
// nullopt for text of any other form, or a date or time that does not exist.
std::optional<Timestamp> parseTimestampText(std::string_view text);

}  // namespace tovela::codec
