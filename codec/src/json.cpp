#include "tovela/codec/json.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "tovela/codec/timestamp_text.h"

namespace tovela::codec {

using nlohmann::json;

nlohmann::json doubleBody(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  return value;
}

std::optional<double> doubleFromBody(const json& body) {
  if (body.is_number()) return body.get<double>();
  if (body.is_string()) {
    const auto& text = body.get_ref<const std::string&>();
    if (text == "NaN") return std::numeric_limits<double>::quiet_NaN();
    if (text == "Infinity") return std::numeric_limits<double>::infinity();
    if (text == "-Infinity") return -std::numeric_limits<double>::infinity();
  }
  return std::nullopt;
}

std::optional<int64_t> integerFromBody(const json& body) {
  if (body.is_number_unsigned()) {
    if (body.get<uint64_t>() > uint64_t(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return body.get<int64_t>();
  }
  if (body.is_number_integer()) return body.get<int64_t>();
  if (!body.is_string()) return std::nullopt;
  const auto& text = body.get_ref<const std::string&>();
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

json toJson(const Value& value) {
  switch (value.kind()) {
    case Kind::Null:
      return {{"null", nullptr}};
    case Kind::Bool:
      return {{"boolean", value.asBool()}};
    case Kind::Int:
      return {{"integer", std::to_string(value.asInt())}};
    case Kind::Double:
      return {{"double", doubleBody(value.asDouble())}};
    case Kind::String:
      return {{"text", value.asString()}};
    case Kind::Timestamp:
      try {
        return {{"timestamp", formatTimestampText(preciseTime(value.asTimestamp()))}};
      } catch (const std::out_of_range& error) {
        throw std::invalid_argument(error.what());
      }
    case Kind::List: {
      json items = json::array();
      for (const auto& item : value.asList()) items.push_back(toJson(item));
      return {{"array", items}};
    }
    case Kind::Map: {
      json entries = json::object();
      for (const auto& [key, item] : value.asMap()) entries[key] = toJson(item);
      return {{"map", entries}};
    }
    case Kind::Bytes:
      break;
  }
  throw std::invalid_argument("bytes cannot be stored in a document");
}

namespace {

template <typename T>
T required(std::optional<T> value, const std::string& type) {
  if (!value) throw std::invalid_argument("bad " + type + " value");
  return *value;
}

}  // namespace

Value fromJson(const json& j) {
  if (!j.is_object() || j.size() != 1) throw std::invalid_argument("not a typed value");
  const auto entry = j.begin();
  const std::string& type = entry.key();
  const json& body = entry.value();
  if (type == "null" && body.is_null()) return Value();
  if (type == "boolean" && body.is_boolean()) return Value(body.get<bool>());
  if (type == "integer") return Value(required(integerFromBody(body), type));
  if (type == "double") return Value(required(doubleFromBody(body), type));
  if (type == "text" && body.is_string()) return Value(body.get<std::string>());
  if (type == "timestamp" && body.is_string()) {
    return Value(channelTimestamp(required(parseTimestampText(body.get<std::string>()), type)));
  }
  if (type == "array" && body.is_array()) {
    List items;
    for (const auto& item : body) items.push_back(fromJson(item));
    return Value(std::move(items));
  }
  if (type == "map" && body.is_object()) {
    Map entries;
    for (const auto& [key, item] : body.items()) entries.emplace(key, fromJson(item));
    return Value(std::move(entries));
  }
  throw std::invalid_argument("not a typed value of type " + type);
}

}  // namespace tovela::codec
