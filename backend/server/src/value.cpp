/*
 * Gives document values a byte key, an equality that matches it and a total order, and reads
 * values from JSON within the service's limits. appendKey writes a kind tag and then the value,
 * with lengths ahead of text, lists and maps; canonicalKey returns those bytes, and sameValue
 * gives the same answer without building them. compareValues ranks kinds through typeRank and
 * sends integers and doubles together to compareNumbers, which orders them by numeric value. A
 * bytes value reaching any of these throws std::logic_error through refuseBytes. decodeValue and
 * decodeFields read through the codec under kStoredValueLimits and turn its form errors into
 * invalid-argument errors.
 */
#include "value.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "api_error.h"

namespace tovela::backend {

using nlohmann::json;

namespace {

// Called wherever a bytes value reaches the key, the equality or the order; it never returns, so
// the switches need no value after it.
[[noreturn]] void refuseBytes() {
  throw std::logic_error("a document holds no bytes");
}

// Writes `v` as eight big-endian bytes, most significant first; appendU32 below does the same with
// four.
void appendU64(std::string& out, uint64_t v) {
  for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<char>(v >> shift));
}
void appendU32(std::string& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(v >> shift));
}

// Each value starts with a one-byte kind tag, so values of different kinds never share a key, and
// text, lists and maps carry their length in front, so a key has one reading: the list ["ab"] and
// the list ["a","b"] write different bytes.
void appendKey(std::string& out, const Value& v) {
  switch (v.kind()) {
    case Kind::Null:
      out.push_back('\x01');
      break;
    case Kind::Bool:
      out.push_back('\x02');
      out.push_back(v.asBool() ? '\x01' : '\x00');
      break;
    case Kind::Int:
      out.push_back('\x03');
      // Flipping the sign bit makes the unsigned big-endian bytes sort like the signed value: -1
      // becomes 0x7fff...ff and 0 becomes 0x8000...00.
      appendU64(out, static_cast<uint64_t>(v.asInt()) ^ (uint64_t{1} << 63));
      break;
    case Kind::Double: {
      out.push_back('\x04');
      double d = v.asDouble();
      if (d == 0) d = 0;                                                // -0 equals 0
      if (std::isnan(d)) d = std::numeric_limits<double>::quiet_NaN();  // one NaN
      // The bit pattern is written as is, so the two normalisations above are what give doubles
      // that compare equal the same key.
      appendU64(out, std::bit_cast<uint64_t>(d));
      break;
    }
    case Kind::Timestamp:
      out.push_back('\x05');
      // Seconds are offset like integers, then the nanoseconds follow as four bytes.
      appendU64(out, static_cast<uint64_t>(v.asTimestamp().seconds) ^ (uint64_t{1} << 63));
      appendU32(out, static_cast<uint32_t>(v.asTimestamp().nanos));
      break;
    case Kind::String:
      out.push_back('\x06');
      appendU32(out, static_cast<uint32_t>(v.asString().size()));
      out += v.asString();
      break;
    case Kind::List:
      out.push_back('\x07');
      appendU32(out, static_cast<uint32_t>(v.asList().size()));
      for (const Value& e : v.asList()) appendKey(out, e);
      break;
    case Kind::Map:
      out.push_back('\x08');
      appendU32(out, static_cast<uint32_t>(v.asMap().size()));
      // Each entry writes its key with its own length and then its value, in the map's iteration
      // order.
      for (const auto& [k, e] : v.asMap()) {
        appendU32(out, static_cast<uint32_t>(k.size()));
        out += k;
        appendKey(out, e);
      }
      break;
    case Kind::Bytes:
      refuseBytes();
  }
}

// Integers and doubles share one rank so that compareValues hands both to compareNumbers instead
// of ordering them by kind.
int typeRank(Kind t) {
  switch (t) {
    case Kind::Null:
      return 0;
    case Kind::Bool:
      return 1;
    case Kind::Int:
    case Kind::Double:
      return 2;
    case Kind::Timestamp:
      return 3;
    case Kind::String:
      return 4;
    case Kind::List:
      return 5;
    case Kind::Map:
      return 6;
    case Kind::Bytes:
      break;
  }
  refuseBytes();
}

// Integers and doubles by numeric value; NaN before every other number; an integer
// before a double of the same value so that the order stays total.
std::strong_ordering compareNumbers(const Value& a, const Value& b) {
  const bool ai = a.kind() == Kind::Int;
  const bool bi = b.kind() == Kind::Int;
  if (ai && bi) return a.asInt() <=> b.asInt();
  if (!ai && !bi) {
    const double x = a.asDouble(), y = b.asDouble();
    // With at least one NaN, isnan(y) <=> isnan(x) gives less when only x is NaN, greater when
    // only y is, and equal when both are.
    if (std::isnan(x) || std::isnan(y)) return std::isnan(y) <=> std::isnan(x);
    if (x < y) return std::strong_ordering::less;
    if (x > y) return std::strong_ordering::greater;
    return std::strong_ordering::equal;
  }
  // Mixed case: r is worked out as the integer's place against the double, then flipped at the end
  // if the double was `a`.
  const int64_t i = ai ? a.asInt() : b.asInt();
  const double d = ai ? b.asDouble() : a.asDouble();
  std::strong_ordering r = std::strong_ordering::equal;  // integer vs double
  if (std::isnan(d)) {
    r = std::strong_ordering::greater;
  } else if (d >= 9223372036854775808.0) {
    r = std::strong_ordering::less;
  } else if (d < -9223372036854775808.0) {
    r = std::strong_ordering::greater;
  } else {
    // For d = 2.5, fl = 2: i = 2 lies below d, so less; for d = 2.0 and i = 2 the values are equal
    // and the integer goes first, again less.
    const double fl = std::floor(d);
    const int64_t di = static_cast<int64_t>(fl);
    if (i < di)
      r = std::strong_ordering::less;
    else if (i > di)
      r = std::strong_ordering::greater;
    else
      r = std::strong_ordering::less;  // below d, or equal to it and integers go first
  }
  // r is never equal here, so flipping gives the double's view: less for the integer means greater
  // for the double.
  return ai ? r
            : (r == std::strong_ordering::less ? std::strong_ordering::greater
                                               : std::strong_ordering::less);
}

// Bytes below 0x20 and 0x7f count; bytes from 0x80 up, as in UTF-8 text, pass.
bool hasControlCharacter(std::string_view s) {
  return std::any_of(s.begin(), s.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

}  // namespace

// Splits the system clock's nanoseconds since the Unix epoch into whole seconds and the remainder.
Timestamp timestampNow() {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  return Timestamp{ns / 1'000'000'000, static_cast<int32_t>(ns % 1'000'000'000)};
}

// Follows the same cases as appendKey: an Int and a Double never match, even at the same number,
// because their kinds differ.
bool sameValue(const Value& a, const Value& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case Kind::Null:
      return true;
    case Kind::Bool:
      return a.asBool() == b.asBool();
    case Kind::Int:
      return a.asInt() == b.asInt();
    case Kind::Double: {
      const double x = a.asDouble(), y = b.asDouble();
      return x == y || (std::isnan(x) && std::isnan(y));  // -0 == 0 holds already
    }
    case Kind::Timestamp:
      return a.asTimestamp() == b.asTimestamp();
    case Kind::String:
      return a.asString() == b.asString();
    case Kind::List: {
      const List &x = a.asList(), &y = b.asList();
      if (x.size() != y.size()) return false;
      for (size_t i = 0; i < x.size(); ++i)
        if (!sameValue(x[i], y[i])) return false;
      return true;
    }
    case Kind::Map: {
      const Map &x = a.asMap(), &y = b.asMap();
      // Entries are compared pairwise in iteration order, key and value alike.
      return x.size() == y.size() &&
             std::equal(x.begin(), x.end(), y.begin(), [](const auto& p, const auto& q) {
               return p.first == q.first && sameValue(p.second, q.second);
             });
    }
    case Kind::Bytes:
      refuseBytes();
  }
  return false;
}

std::string canonicalKey(const Value& value) {
  std::string out;
  appendKey(out, value);
  return out;
}

// Within a kind, lists and maps compare element by element, and when one is a prefix of the other
// the shorter goes first, so [1] < [1, 0].
std::strong_ordering compareValues(const Value& a, const Value& b) {
  const int ra = typeRank(a.kind()), rb = typeRank(b.kind());
  if (ra != rb) return ra <=> rb;
  switch (a.kind()) {
    case Kind::Null:
      return std::strong_ordering::equal;
    case Kind::Bool:
      return a.asBool() <=> b.asBool();
    case Kind::Int:
    case Kind::Double:
      return compareNumbers(a, b);
    case Kind::Timestamp:
      return a.asTimestamp() <=> b.asTimestamp();
    case Kind::String: {
      const int c = a.asString().compare(b.asString());
      return c <=> 0;
    }
    case Kind::List: {
      const List &x = a.asList(), &y = b.asList();
      for (size_t i = 0; i < x.size() && i < y.size(); ++i) {
        auto c = compareValues(x[i], y[i]);
        if (c != 0) return c;
      }
      return x.size() <=> y.size();
    }
    case Kind::Map: {
      const Map &x = a.asMap(), &y = b.asMap();
      for (auto i = x.begin(), j = y.begin(); i != x.end() && j != y.end(); ++i, ++j) {
        const int kc = i->first.compare(j->first);
        // A differing key decides before its value is looked at.
        if (kc != 0) return kc <=> 0;
        auto c = compareValues(i->second, j->second);
        if (c != 0) return c;
      }
      return x.size() <=> y.size();
    }
    case Kind::Bytes:
      refuseBytes();
  }
  return std::strong_ordering::equal;
}

bool isValidFieldName(std::string_view name) {
  return !name.empty() && name.size() <= 1500 && !hasControlCharacter(name);
}

namespace {

// The depth limit and the field-name check that every stored value is read with.
constexpr codec::JsonReadLimits kStoredValueLimits{kMaxValueDepth, isValidFieldName};

}  // namespace

// `nesting` lowers the allowed depth, so a value read at nesting 1, like an arrayUnion element,
// gets kMaxValueDepth - 1 = 19 levels of its own.
Value decodeValue(const json& j, std::string_view where, int nesting) {
  codec::JsonReadLimits limits = kStoredValueLimits;
  limits.maxDepth -= nesting;
  try {
    return codec::fromJson(j, where, limits);
  } catch (const codec::JsonFormError& error) {
    // The codec's message, built with `where`, goes out as an invalid-argument error.
    invalidArgument(error.what());
  }
}

Map decodeFields(const json& j, std::string_view where) {
  try {
    return codec::fieldsFromJson(j, where, kStoredValueLimits);
  } catch (const codec::JsonFormError& error) {
    invalidArgument(error.what());
  }
}

}  // namespace tovela::backend
