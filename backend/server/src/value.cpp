#include "value.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>

#include "api_error.h"

namespace tovela::backend {

using nlohmann::json;

namespace {

// Days from 1970-01-01 to y-m-d in the proleptic Gregorian calendar.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void civilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
}

bool isLeap(int64_t y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

const int64_t kMinSeconds = daysFromCivil(1, 1, 1) * 86400;
const int64_t kMaxSeconds = daysFromCivil(9999, 12, 31) * 86400 + 86399;

void appendU64(std::string& out, uint64_t v) {
  for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<char>(v >> shift));
}
void appendU32(std::string& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(v >> shift));
}

void appendKey(std::string& out, const Value& v) {
  switch (v.type()) {
    case Value::Type::Null:
      out.push_back('\x01');
      break;
    case Value::Type::Boolean:
      out.push_back('\x02');
      out.push_back(v.asBoolean() ? '\x01' : '\x00');
      break;
    case Value::Type::Integer:
      out.push_back('\x03');
      appendU64(out, static_cast<uint64_t>(v.asInteger()) ^ (uint64_t{1} << 63));
      break;
    case Value::Type::Double: {
      out.push_back('\x04');
      double d = v.asDouble();
      if (d == 0) d = 0;                                                // -0 equals 0
      if (std::isnan(d)) d = std::numeric_limits<double>::quiet_NaN();  // one NaN
      appendU64(out, std::bit_cast<uint64_t>(d));
      break;
    }
    case Value::Type::Timestamp:
      out.push_back('\x05');
      appendU64(out, static_cast<uint64_t>(v.asTimestamp().seconds) ^ (uint64_t{1} << 63));
      appendU32(out, static_cast<uint32_t>(v.asTimestamp().nanos));
      break;
    case Value::Type::Text:
      out.push_back('\x06');
      appendU32(out, static_cast<uint32_t>(v.asText().size()));
      out += v.asText();
      break;
    case Value::Type::Array:
      out.push_back('\x07');
      appendU32(out, static_cast<uint32_t>(v.asArray().size()));
      for (const Value& e : v.asArray()) appendKey(out, e);
      break;
    case Value::Type::Map:
      out.push_back('\x08');
      appendU32(out, static_cast<uint32_t>(v.asMap().size()));
      for (const auto& [k, e] : v.asMap()) {
        appendU32(out, static_cast<uint32_t>(k.size()));
        out += k;
        appendKey(out, e);
      }
      break;
  }
}

int typeRank(Value::Type t) {
  switch (t) {
    case Value::Type::Null:
      return 0;
    case Value::Type::Boolean:
      return 1;
    case Value::Type::Integer:
    case Value::Type::Double:
      return 2;
    case Value::Type::Timestamp:
      return 3;
    case Value::Type::Text:
      return 4;
    case Value::Type::Array:
      return 5;
    case Value::Type::Map:
      return 6;
  }
  return 7;
}

// Integers and doubles by numeric value; NaN before every other number; an integer
// before a double of the same value so that the order stays total.
std::strong_ordering compareNumbers(const Value& a, const Value& b) {
  const bool ai = a.type() == Value::Type::Integer;
  const bool bi = b.type() == Value::Type::Integer;
  if (ai && bi) return a.asInteger() <=> b.asInteger();
  if (!ai && !bi) {
    const double x = a.asDouble(), y = b.asDouble();
    if (std::isnan(x) || std::isnan(y)) return std::isnan(y) <=> std::isnan(x);
    if (x < y) return std::strong_ordering::less;
    if (x > y) return std::strong_ordering::greater;
    return std::strong_ordering::equal;
  }
  const int64_t i = ai ? a.asInteger() : b.asInteger();
  const double d = ai ? b.asDouble() : a.asDouble();
  std::strong_ordering r = std::strong_ordering::equal;  // integer vs double
  if (std::isnan(d)) {
    r = std::strong_ordering::greater;
  } else if (d >= 9223372036854775808.0) {
    r = std::strong_ordering::less;
  } else if (d < -9223372036854775808.0) {
    r = std::strong_ordering::greater;
  } else {
    const double fl = std::floor(d);
    const int64_t di = static_cast<int64_t>(fl);
    if (i < di)
      r = std::strong_ordering::less;
    else if (i > di)
      r = std::strong_ordering::greater;
    else
      r = std::strong_ordering::less;  // below d, or equal to it and integers go first
  }
  return ai ? r
            : (r == std::strong_ordering::less ? std::strong_ordering::greater
                                               : std::strong_ordering::less);
}

bool hasControlCharacter(std::string_view s) {
  return std::any_of(s.begin(), s.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

}  // namespace

Timestamp timestampNow() {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  return Timestamp{ns / 1'000'000'000, static_cast<int32_t>(ns % 1'000'000'000)};
}

std::string formatTimestamp(Timestamp t) {
  int64_t days = t.seconds / 86400;
  int64_t rem = t.seconds % 86400;
  if (rem < 0) {
    rem += 86400;
    --days;
  }
  int64_t y;
  unsigned m, d;
  civilFromDays(days, y, m, d);
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02lld:%02lld:%02lld.%09dZ",
                static_cast<long long>(y), m, d, static_cast<long long>(rem / 3600),
                static_cast<long long>(rem / 60 % 60), static_cast<long long>(rem % 60), t.nanos);
  return buf;
}

Timestamp parseTimestamp(std::string_view s) {
  auto fail = [&]() -> Timestamp {
    invalidArgument("a timestamp must read YYYY-MM-DDTHH:MM:SS[.fraction]Z in UTC");
  };
  auto digits = [&](size_t pos, size_t n, int& out) {
    if (pos + n > s.size()) return false;
    out = 0;
    for (size_t i = pos; i < pos + n; ++i) {
      if (s[i] < '0' || s[i] > '9') return false;
      out = out * 10 + (s[i] - '0');
    }
    return true;
  };
  int y, mo, d, h, mi, se;
  if (s.size() < 20 || !digits(0, 4, y) || s[4] != '-' || !digits(5, 2, mo) || s[7] != '-' ||
      !digits(8, 2, d) || (s[10] != 'T' && s[10] != 't') || !digits(11, 2, h) || s[13] != ':' ||
      !digits(14, 2, mi) || s[16] != ':' || !digits(17, 2, se))
    return fail();
  size_t pos = 19;
  int32_t nanos = 0;
  if (s[pos] == '.') {
    ++pos;
    int n = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
      if (++n > 9) return fail();
      nanos = nanos * 10 + (s[pos] - '0');
      ++pos;
    }
    if (n == 0) return fail();
    for (int i = n; i < 9; ++i) nanos *= 10;
  }
  if (pos + 1 != s.size() || (s[pos] != 'Z' && s[pos] != 'z')) return fail();
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (y < 1 || mo < 1 || mo > 12 || d < 1 || d > kDays[mo - 1] + (mo == 2 && isLeap(y) ? 1 : 0) ||
      h > 23 || mi > 59 || se > 59)
    return fail();
  const int64_t secs = daysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + se;
  (void)kMinSeconds;
  return Timestamp{secs, nanos};
}

Value Value::map(Map m) {
  std::stable_sort(m.begin(), m.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  return Value(Storage(std::in_place_index<7>, std::move(m)));
}

const Value* findField(const Map& map, std::string_view key) {
  auto it = std::lower_bound(map.begin(), map.end(), key,
                             [](const auto& e, std::string_view k) { return e.first < k; });
  return it != map.end() && it->first == key ? &it->second : nullptr;
}

void setField(Map& map, std::string key, Value value) {
  auto it = std::lower_bound(map.begin(), map.end(), key,
                             [](const auto& e, const std::string& k) { return e.first < k; });
  if (it != map.end() && it->first == key) {
    it->second = std::move(value);
  } else {
    map.emplace(it, std::move(key), std::move(value));
  }
}

bool sameValue(const Value& a, const Value& b) {
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case Value::Type::Null:
      return true;
    case Value::Type::Boolean:
      return a.asBoolean() == b.asBoolean();
    case Value::Type::Integer:
      return a.asInteger() == b.asInteger();
    case Value::Type::Double: {
      const double x = a.asDouble(), y = b.asDouble();
      return x == y || (std::isnan(x) && std::isnan(y));  // -0 == 0 holds already
    }
    case Value::Type::Timestamp:
      return a.asTimestamp() == b.asTimestamp();
    case Value::Type::Text:
      return a.asText() == b.asText();
    case Value::Type::Array: {
      const Array &x = a.asArray(), &y = b.asArray();
      if (x.size() != y.size()) return false;
      for (size_t i = 0; i < x.size(); ++i)
        if (!sameValue(x[i], y[i])) return false;
      return true;
    }
    case Value::Type::Map: {
      const Map &x = a.asMap(), &y = b.asMap();
      if (x.size() != y.size()) return false;
      for (size_t i = 0; i < x.size(); ++i)
        if (x[i].first != y[i].first || !sameValue(x[i].second, y[i].second)) return false;
      return true;
    }
  }
  return false;
}

std::string canonicalKey(const Value& value) {
  std::string out;
  appendKey(out, value);
  return out;
}

std::strong_ordering compareValues(const Value& a, const Value& b) {
  const int ra = typeRank(a.type()), rb = typeRank(b.type());
  if (ra != rb) return ra <=> rb;
  switch (a.type()) {
    case Value::Type::Null:
      return std::strong_ordering::equal;
    case Value::Type::Boolean:
      return a.asBoolean() <=> b.asBoolean();
    case Value::Type::Integer:
    case Value::Type::Double:
      return compareNumbers(a, b);
    case Value::Type::Timestamp:
      return a.asTimestamp() <=> b.asTimestamp();
    case Value::Type::Text: {
      const int c = a.asText().compare(b.asText());
      return c <=> 0;
    }
    case Value::Type::Array: {
      const Array &x = a.asArray(), &y = b.asArray();
      for (size_t i = 0; i < x.size() && i < y.size(); ++i) {
        auto c = compareValues(x[i], y[i]);
        if (c != 0) return c;
      }
      return x.size() <=> y.size();
    }
    case Value::Type::Map: {
      const Map &x = a.asMap(), &y = b.asMap();
      for (size_t i = 0; i < x.size() && i < y.size(); ++i) {
        const int kc = x[i].first.compare(y[i].first);
        if (kc != 0) return kc <=> 0;
        auto c = compareValues(x[i].second, y[i].second);
        if (c != 0) return c;
      }
      return x.size() <=> y.size();
    }
  }
  return std::strong_ordering::equal;
}

bool isValidFieldName(std::string_view name) {
  return !name.empty() && name.size() <= 1500 && !hasControlCharacter(name);
}

Value decodeValue(const json& j, const std::string& where, int depth) {
  if (depth > kMaxValueDepth) invalidArgument(where + ": values nest too deeply");
  if (!j.is_object() || j.size() != 1)
    invalidArgument(where + ": a value must be an object with exactly one type key");
  const auto entry = j.begin();
  const std::string& type = entry.key();
  const json& body = entry.value();
  if (type == "null") {
    if (!body.is_null()) invalidArgument(where + ": \"null\" takes null");
    return Value();
  }
  if (type == "boolean") {
    if (!body.is_boolean()) invalidArgument(where + ": \"boolean\" takes true or false");
    return Value::boolean(body.get<bool>());
  }
  if (type == "integer") {
    if (body.is_number_integer()) {
      if (body.is_number_unsigned() && body.get<uint64_t>() > uint64_t(INT64_MAX))
        invalidArgument(where + ": integer out of the 64-bit range");
      return Value::integer(body.get<int64_t>());
    }
    if (!body.is_string()) invalidArgument(where + ": \"integer\" takes decimal text");
    const std::string& s = body.get_ref<const std::string&>();
    int64_t v = 0;
    const char* first = s.data();
    const char* last = s.data() + s.size();
    auto [ptr, ec] = std::from_chars(first, last, v);
    if (s.empty() || ptr != last || ec != std::errc() || (s[0] == '+'))
      invalidArgument(where + ": \"integer\" takes a signed 64-bit decimal text");
    return Value::integer(v);
  }
  if (type == "double") {
    if (body.is_number()) return Value::real(body.get<double>());
    if (body.is_string()) {
      const std::string& s = body.get_ref<const std::string&>();
      if (s == "NaN") return Value::real(std::numeric_limits<double>::quiet_NaN());
      if (s == "Infinity") return Value::real(std::numeric_limits<double>::infinity());
      if (s == "-Infinity") return Value::real(-std::numeric_limits<double>::infinity());
    }
    invalidArgument(where + ": \"double\" takes a number, \"NaN\", \"Infinity\" or \"-Infinity\"");
  }
  if (type == "text") {
    if (!body.is_string()) invalidArgument(where + ": \"text\" takes a string");
    return Value::text(body.get<std::string>());
  }
  if (type == "timestamp") {
    if (!body.is_string()) invalidArgument(where + ": \"timestamp\" takes RFC 3339 text");
    return Value::timestamp(parseTimestamp(body.get_ref<const std::string&>()));
  }
  if (type == "array") {
    if (!body.is_array()) invalidArgument(where + ": \"array\" takes a JSON array");
    Array out;
    out.reserve(body.size());
    for (size_t i = 0; i < body.size(); ++i)
      out.push_back(decodeValue(body[i], where + "[" + std::to_string(i) + "]", depth + 1));
    return Value::array(std::move(out));
  }
  if (type == "map") {
    if (!body.is_object()) invalidArgument(where + ": \"map\" takes a JSON object");
    Map out;
    out.reserve(body.size());
    for (const auto& [k, v] : body.items()) {
      if (!isValidFieldName(k)) invalidArgument(where + ": invalid map key");
      out.emplace_back(k, decodeValue(v, where + "." + k, depth + 1));
    }
    return Value::map(std::move(out));
  }
  invalidArgument(where + ": unknown value type \"" + type + "\"");
}

Map decodeFields(const json& j, const std::string& where) {
  if (!j.is_object()) invalidArgument(where + " must be an object of fields");
  Map out;
  out.reserve(j.size());
  for (const auto& [k, v] : j.items()) {
    if (!isValidFieldName(k)) invalidArgument(where + ": invalid field name");
    out.emplace_back(k, decodeValue(v, k));
  }
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return out;
}

json encodeValue(const Value& v) {
  switch (v.type()) {
    case Value::Type::Null:
      return json{{"null", nullptr}};
    case Value::Type::Boolean:
      return json{{"boolean", v.asBoolean()}};
    case Value::Type::Integer:
      return json{{"integer", std::to_string(v.asInteger())}};
    case Value::Type::Double: {
      const double d = v.asDouble();
      if (std::isnan(d)) return json{{"double", "NaN"}};
      if (std::isinf(d)) return json{{"double", d > 0 ? "Infinity" : "-Infinity"}};
      return json{{"double", d}};
    }
    case Value::Type::Timestamp:
      return json{{"timestamp", formatTimestamp(v.asTimestamp())}};
    case Value::Type::Text:
      return json{{"text", v.asText()}};
    case Value::Type::Array: {
      json a = json::array();
      for (const Value& e : v.asArray()) a.push_back(encodeValue(e));
      return json{{"array", std::move(a)}};
    }
    case Value::Type::Map:
      return json{{"map", encodeFields(v.asMap())}};
  }
  return json{{"null", nullptr}};
}

json encodeFields(const Map& fields) {
  json o = json::object();
  for (const auto& [k, v] : fields) o[k] = encodeValue(v);
  return o;
}

}  // namespace tovela::backend
