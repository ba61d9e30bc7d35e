#include "value.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>

#include "api_error.h"
#include "tovela/codec/json.h"

namespace tovela::backend {

using nlohmann::json;

namespace {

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
  return codec::formatTimestampText(t);
}

Timestamp parseTimestamp(std::string_view s) {
  const auto time = codec::parseTimestampText(s);
  if (!time) invalidArgument("a timestamp must read YYYY-MM-DDTHH:MM:SS[.fraction]Z in UTC");
  return *time;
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
    const auto integer = codec::integerFromBody(body);
    if (!integer) invalidArgument(where + ": \"integer\" takes a signed 64-bit decimal text");
    return Value::integer(*integer);
  }
  if (type == "double") {
    const auto real = codec::doubleFromBody(body);
    if (!real) {
      invalidArgument(where +
                      ": \"double\" takes a number, \"NaN\", \"Infinity\" or \"-Infinity\"");
    }
    return Value::real(*real);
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
    case Value::Type::Double:
      return json{{"double", codec::doubleBody(v.asDouble())}};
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
