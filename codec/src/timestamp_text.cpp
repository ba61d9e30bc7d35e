/*
 * Converts Timestamp values to and from one UTC text form, YYYY-MM-DDTHH:MM:SS[.fraction]Z, for
 * the years 0001 to 9999. Parsing reads fixed-position digit fields with digits and checks the
 * separators and the optional fraction. It then lets the chrono calendar refuse days that do not
 * exist. Formatting always writes nine fraction digits and an uppercase T and Z, and the parser
 * accepts that output.
 */
#include "tovela/codec/timestamp_text.h"

#include <chrono>
#include <cstdio>
#include <stdexcept>

namespace tovela::codec {

namespace {

using namespace std::chrono;

// `count` decimal digits at `pos`, or nullopt.
std::optional<int> digits(std::string_view text, size_t pos, size_t count) {
  // Checking the end first lets callers ask for fields past a short input and get nullopt instead
  // of reading out of range.
  if (pos + count > text.size()) return std::nullopt;
  int value = 0;
  for (size_t i = pos; i < pos + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// Accepts `lower` or its uppercase form, so only lowercase letters make sense here; past the end
// it gives false.
bool isChar(std::string_view text, size_t pos, char lower) {
  return pos < text.size() &&
         (text[pos] == lower || text[pos] == static_cast<char>(lower - 'a' + 'A'));
}

// The fraction after the seconds as nanoseconds; `pos` moves past it.
std::optional<int32_t> fraction(std::string_view text, size_t& pos) {
  // With no dot there is no fraction, so this returns 0 and leaves pos unmoved.
  if (pos >= text.size() || text[pos] != '.') return 0;
  const size_t start = ++pos;
  int32_t nanos = 0;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
    // A tenth digit is refused, not rounded.
    if (pos - start == 9) return std::nullopt;
    nanos = nanos * 10 + (text[pos++] - '0');
  }
  // A dot with no digit after it is refused.
  if (pos == start) return std::nullopt;
  // Pads the digits to nanoseconds: ".5" reads 5 and is multiplied by ten eight times, giving
  // 500000000.
  for (size_t n = pos - start; n < 9; ++n) nanos *= 10;
  return nanos;
}

// The bounds that both functions accept: 0001-01-01T00:00:00 and 9999-12-31T23:59:59.
constexpr sys_seconds kFirst = sys_days(year(1) / January / 1);
constexpr sys_seconds kLast = sys_days(year(9999) / December / 31) + days(1) - seconds(1);

}  // namespace

std::string formatTimestampText(Timestamp time) {
  const sys_seconds instant{seconds(time.seconds)};
  if (instant < kFirst || instant > kLast) {
    throw std::out_of_range("a timestamp must lie in the years 0001 to 9999");
  }
  // floor rounds toward the earlier day, so the time of day stays non-negative before 1970: -1 s
  // gives 1969-12-31 and 23:59:59.
  const sys_days day = floor<days>(instant);
  const year_month_day date{day};
  const hh_mm_ss clock{instant - day};
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%09dZ",
                static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), static_cast<int>(clock.hours().count()),
                static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()), static_cast<int>(time.nanos));
  return text;
}

std::optional<Timestamp> parseTimestampText(std::string_view text) {
  const auto y = digits(text, 0, 4), mo = digits(text, 5, 2), d = digits(text, 8, 2);
  const auto h = digits(text, 11, 2), mi = digits(text, 14, 2), s = digits(text, 17, 2);
  // The digit checks come first and short-circuit. Once s has succeeded the text holds at least 19
  // characters, so indexing the separators directly stays in range.
  if (!y || !mo || !d || !h || !mi || !s || text[4] != '-' || text[7] != '-' ||
      !isChar(text, 10, 't') || text[13] != ':' || text[16] != ':') {
    return std::nullopt;
  }
  size_t pos = 19;
  const auto nanos = fraction(text, pos);
  // Exactly one character, a z or Z, may follow the fraction.
  if (!nanos || pos + 1 != text.size() || !isChar(text, pos, 'z')) return std::nullopt;
  const year_month_day date{year(*y), month(static_cast<unsigned>(*mo)),
                            day(static_cast<unsigned>(*d))};
  // Year 0000 passes the digit check and is refused here. date.ok() catches month 13, day 0 and
  // February 29 outside leap years, and a seconds field of 60 is refused.
  if (*y < 1 || !date.ok() || *h > 23 || *mi > 59 || *s > 59) return std::nullopt;
  const sys_seconds instant = sys_days(date) + hours(*h) + minutes(*mi) + seconds(*s);
  return Timestamp{instant.time_since_epoch().count(), *nanos};
}

}  // namespace tovela::codec
