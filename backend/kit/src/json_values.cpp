#include "json_values.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>

namespace tovela::backend_kit {

using nlohmann::json;

namespace {

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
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

int readNumber(const std::string& text, size_t pos, size_t digits) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data() + pos, text.data() + pos + digits, value);
  if (error != std::errc() || end != text.data() + pos + digits) {
    throw std::invalid_argument("bad timestamp: " + text);
  }
  return value;
}

}  // namespace

int64_t parseTimestamp(const std::string& text) {
  // YYYY-MM-DDTHH:MM:SS[.fraction]Z
  if (text.size() < 20 || text[4] != '-' || text[7] != '-' ||
      (text[10] != 'T' && text[10] != 't') || text[13] != ':' || text[16] != ':' ||
      (text.back() != 'Z' && text.back() != 'z')) {
    throw std::invalid_argument("bad timestamp: " + text);
  }
  const int year = readNumber(text, 0, 4);
  const int month = readNumber(text, 5, 2);
  const int day = readNumber(text, 8, 2);
  const int hour = readNumber(text, 11, 2);
  const int minute = readNumber(text, 14, 2);
  const int second = readNumber(text, 17, 2);
  int64_t micros = 0;
  if (text.size() > 20) {
    if (text[19] != '.') throw std::invalid_argument("bad timestamp: " + text);
    const std::string fraction = text.substr(20, text.size() - 21);
    if (fraction.empty() || fraction.size() > 9) throw std::invalid_argument("bad timestamp");
    std::string padded = fraction + std::string(9 - fraction.size(), '0');
    micros = readNumber(padded, 0, 6);
    readNumber(padded, 0, 9);  // all digits
  }
  const int64_t days =
      daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  return ((days * 24 + hour) * 60 + minute) * 60 * 1000000 + int64_t{second} * 1000000 + micros;
}

std::string formatTimestamp(int64_t microseconds) {
  int64_t seconds = microseconds / 1000000;
  int64_t micros = microseconds % 1000000;
  if (micros < 0) {
    micros += 1000000;
    seconds -= 1;
  }
  int64_t days = seconds / 86400;
  int64_t rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    days -= 1;
  }
  int64_t year = 0;
  unsigned month = 0, day = 0;
  civilFromDays(days, year, month, day);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02uT%02d:%02d:%02d.%06lld000Z",
                static_cast<long long>(year), month, day, static_cast<int>(rest / 3600),
                static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60),
                static_cast<long long>(micros));
  return buffer;
}

json valueToJson(const FieldValue& value) {
  switch (value.kind()) {
    case codec::Kind::Null:
      return {{"null", nullptr}};
    case codec::Kind::Bool:
      return {{"boolean", value.asBool()}};
    case codec::Kind::Int:
      return {{"integer", std::to_string(value.asInt())}};
    case codec::Kind::Double: {
      const double d = value.asDouble();
      if (std::isnan(d)) return {{"double", "NaN"}};
      if (std::isinf(d)) return {{"double", d > 0 ? "Infinity" : "-Infinity"}};
      return {{"double", d}};
    }
    case codec::Kind::String:
      return {{"text", value.asString()}};
    case codec::Kind::Timestamp:
      return {{"timestamp", formatTimestamp(value.asTimestamp().microsecondsSinceEpoch)}};
    case codec::Kind::List: {
      json items = json::array();
      for (const auto& item : value.asList()) items.push_back(valueToJson(item));
      return {{"array", items}};
    }
    case codec::Kind::Map: {
      json entries = json::object();
      for (const auto& [key, item] : value.asMap()) entries[key] = valueToJson(item);
      return {{"map", entries}};
    }
    case codec::Kind::Bytes:
      break;
  }
  throw std::invalid_argument("bytes cannot be stored in a document");
}

FieldValue valueFromJson(const json& j) {
  if (!j.is_object() || j.size() != 1) throw std::invalid_argument("not a typed value");
  const auto entry = j.begin();
  const std::string type = entry.key();
  const json& v = entry.value();
  if (type == "null") return FieldValue();
  if (type == "boolean") return FieldValue(v.get<bool>());
  if (type == "integer") {
    if (v.is_number_integer()) return FieldValue(v.get<int64_t>());
    const std::string text = v.get<std::string>();
    int64_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size()) {
      throw std::invalid_argument("bad integer: " + text);
    }
    return FieldValue(number);
  }
  if (type == "double") {
    if (v.is_string()) {
      const std::string text = v.get<std::string>();
      if (text == "NaN") return FieldValue(std::numeric_limits<double>::quiet_NaN());
      if (text == "Infinity") return FieldValue(std::numeric_limits<double>::infinity());
      if (text == "-Infinity") return FieldValue(-std::numeric_limits<double>::infinity());
      throw std::invalid_argument("bad double: " + text);
    }
    return FieldValue(v.get<double>());
  }
  if (type == "text") return FieldValue(v.get<std::string>());
  if (type == "timestamp")
    return FieldValue(codec::Timestamp{parseTimestamp(v.get<std::string>())});
  if (type == "array") {
    codec::List items;
    for (const auto& item : v) items.push_back(valueFromJson(item));
    return FieldValue(std::move(items));
  }
  if (type == "map") {
    codec::Map entries;
    for (const auto& [key, item] : v.items()) entries.emplace(key, valueFromJson(item));
    return FieldValue(std::move(entries));
  }
  throw std::invalid_argument("unknown value type: " + type);
}

json queryToJson(const Query& query) {
  json body = json::object();
  if (!query.filters.empty()) {
    json where = json::array();
    for (const auto& filter : query.filters) {
      where.push_back({{"field", filter.field},
                       {"op", filter.op == FilterOperator::Equal ? "==" : "array-contains"},
                       {"value", valueToJson(filter.value)}});
    }
    body["where"] = where;
  }
  if (query.orderBy) {
    body["orderBy"] = {
        {"field", query.orderBy->field},
        {"direction", query.orderBy->direction == SortDirection::Ascending ? "asc" : "desc"}};
  }
  if (query.limit) body["limit"] = *query.limit;
  return body;
}

json writesToJson(const std::vector<FieldWrite>& writes) {
  json fields = json::object();
  json transforms = json::array();
  for (const auto& write : writes) {
    switch (write.kind) {
      case WriteKind::Set:
        fields[write.field] = valueToJson(write.value);
        break;
      case WriteKind::ArrayUnion: {
        json items = json::array();
        for (const auto& item : write.value.asList()) items.push_back(valueToJson(item));
        transforms.push_back({{"field", write.field}, {"arrayUnion", items}});
        break;
      }
      case WriteKind::Increment:
        transforms.push_back({{"field", write.field}, {"increment", valueToJson(write.value)}});
        break;
      case WriteKind::ServerTimestamp:
        transforms.push_back({{"field", write.field}, {"serverTimestamp", true}});
        break;
    }
  }
  json body = json::object();
  if (!fields.empty()) body["fields"] = fields;
  if (!transforms.empty()) body["transforms"] = transforms;
  return body;
}

Document documentFromJson(const std::string& collection, const json& j) {
  Document document;
  document.collection = collection;
  document.id = j.at("id").get<std::string>();
  if (j.contains("fields")) {
    for (const auto& [key, value] : j.at("fields").items()) {
      document.fields.emplace(key, valueFromJson(value));
    }
  }
  return document;
}

}  // namespace tovela::backend_kit
