/*
 * Converts between Value and the one-key JSON objects described in json.h. Writing recurses
 * through toJson, and maps go through fieldsToJson. Reading goes through read(), which dispatches
 * on the single type key and recurses through readArray and readMap. It carries a chain of Places
 * that records the path and depth, used both for the depth limit and for error text. Every
 * malformed part throws JsonFormError through refuse(), with that path as the prefix.
 * fieldsFromJson reads each top-level field as a root of its own, so depth restarts at zero for
 * each field.
 */
#include "tovela/codec/json.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <string>

#include "tovela/codec/timestamp_text.h"

namespace tovela::codec {

using nlohmann::json;

namespace {

// NaN and the infinities have no JSON number, so they become the three texts that doubleFromBody
// reads back. Every finite double stays a JSON number.
json doubleBody(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  return value;
}

// Any JSON number is accepted, integers included, so {"double": 2} reads as 2.0. Strings must
// match one of the three texts exactly, case included.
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

// Unsigned JSON integers above INT64_MAX are refused before the signed read, so
// 9223372036854775808 gives nullopt. The unsigned test must come first because is_number_integer
// also holds for unsigned numbers.
std::optional<int64_t> integerFromBody(const json& body) {
  if (body.is_number_unsigned()) {
    if (body.get<uint64_t>() > uint64_t(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return body.get<int64_t>();
  }
  if (body.is_number_integer()) return body.get<int64_t>();
  if (!body.is_string()) return std::nullopt;
  const auto& text = body.get_ref<const std::string&>();
  int64_t value = 0;
  // from_chars accepts a leading minus but no plus sign or spaces, and it reports overflow as an
  // error. The end check refuses trailing text such as "42x".
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

// Where a reader is inside the JSON: a chain from the value it was asked to read down
// to the current part. Its text is built only for an error.
struct Place {
  enum class Step { Root, Key, Index };
  Step step = Step::Root;
  // Each Place lives on the stack of the call that made it, and every child points at its parent,
  // so a chain is only valid during the read.
  const Place* parent = nullptr;
  std::string_view key;  // Root: the reader's name for the value; Key: the map key
  size_t index = 0;
  // 0 at the root and one more for each array index or map key below it; compared against
  // JsonReadLimits::maxDepth.
  int depth = 0;

  Place child(std::string_view mapKey) const { return {Step::Key, this, mapKey, 0, depth + 1}; }
  Place child(size_t arrayIndex) const { return {Step::Index, this, {}, arrayIndex, depth + 1}; }

  // Builds the parent's text first and then appends this step. For example, root "value", then key
  // "a", then index 2 gives "value.a[2]".
  std::string text() const {
    std::string out = parent ? parent->text() : std::string();
    switch (step) {
      case Step::Root:
        out += key;
        break;
      case Step::Key:
        out += '.';
        out += key;
        break;
      case Step::Index:
        out += '[' + std::to_string(index) + ']';
        break;
    }
    return out;
  }
};

// Problem texts begin with ": " so that they follow the place directly.
[[noreturn]] void refuse(const Place& place, std::string_view problem) {
  throw JsonFormError(place.text() + std::string(problem));
}

Value read(const json& j, const Place& place, const JsonReadLimits& limits);

List readArray(const json& body, const Place& place, const JsonReadLimits& limits) {
  if (!body.is_array()) refuse(place, ": \"array\" takes a JSON array");
  List items;
  items.reserve(body.size());
  // Each item's place is its index, so an error reads like "value[3]: ...". read() performs the
  // depth check.
  for (size_t i = 0; i < body.size(); ++i) items.push_back(read(body[i], place.child(i), limits));
  return items;
}

Map readMap(const json& body, const Place& place, const JsonReadLimits& limits) {
  if (!body.is_object()) refuse(place, ": \"map\" takes a JSON object");
  Map entries;
  // A JSON object's items come in key order already.
  for (const auto& [key, item] : body.items()) {
    // Keys are checked before their values are read, and a refused key is reported at the map's
    // place rather than its own.
    if (limits.isValidKey && !limits.isValidKey(key)) refuse(place, ": invalid map key");
    entries.emplace_hint(entries.end(), key, read(item, place.child(key), limits));
  }
  return entries;
}

Value read(const json& j, const Place& place, const JsonReadLimits& limits) {
  // Checked before the type is looked at. With maxDepth 1, a map holding a map that holds a number
  // fails at the number, which sits at depth 2.
  if (place.depth > limits.maxDepth) refuse(place, ": values nest too deeply");
  // An empty object and an object with a second key are both refused.
  if (!j.is_object() || j.size() != 1) {
    refuse(place, ": a value must be an object with exactly one type key");
  }
  const auto entry = j.begin();
  const std::string& type = entry.key();
  const json& body = entry.value();
  // Type names compare exactly, so "Null" or "int" reaches the unknown-type error at the end.
  if (type == "null") {
    if (!body.is_null()) refuse(place, ": \"null\" takes null");
    return Value();
  }
  if (type == "boolean") {
    if (!body.is_boolean()) refuse(place, ": \"boolean\" takes true or false");
    return Value(body.get<bool>());
  }
  if (type == "integer") {
    const auto integer = integerFromBody(body);
    if (!integer) refuse(place, ": \"integer\" takes a signed 64-bit decimal text");
    return Value(*integer);
  }
  if (type == "double") {
    const auto real = doubleFromBody(body);
    if (!real) refuse(place, ": \"double\" takes a number, \"NaN\", \"Infinity\" or \"-Infinity\"");
    return Value(*real);
  }
  if (type == "text") {
    if (!body.is_string()) refuse(place, ": \"text\" takes a string");
    return Value(body.get<std::string>());
  }
  if (type == "timestamp") {
    if (!body.is_string()) refuse(place, ": \"timestamp\" takes RFC 3339 text");
    // Accepts one to nine fraction digits and either case of T and Z, so text that is read back
    // need not match the text that was written.
    const auto time = parseTimestampText(body.get_ref<const std::string&>());
    if (!time) refuse(place, ": a timestamp must read YYYY-MM-DDTHH:MM:SS[.fraction]Z in UTC");
    return Value(*time);
  }
  if (type == "array") return Value(readArray(body, place, limits));
  if (type == "map") return Value(readMap(body, place, limits));
  // refuse() is [[noreturn]], so no return statement is needed after it.
  refuse(place, ": unknown value type \"" + type + "\"");
}

}  // namespace

// Recurses through lists and maps with no depth limit of its own.
json toJson(const Value& value) {
  switch (value.kind()) {
    case Kind::Null:
      return {{"null", nullptr}};
    case Kind::Bool:
      return {{"boolean", value.asBool()}};
    case Kind::Int:
      // Decimal text keeps every digit beyond 2^53; integerFromBody reads it back.
      return {{"integer", std::to_string(value.asInt())}};
    case Kind::Double:
      return {{"double", doubleBody(value.asDouble())}};
    case Kind::String:
      return {{"text", value.asString()}};
    case Kind::Timestamp:
      // The out_of_range from formatTimestampText becomes invalid_argument, the one exception type
      // documented for this function.
      try {
        return {{"timestamp", formatTimestampText(value.asTimestamp())}};
      } catch (const std::out_of_range& error) {
        throw std::invalid_argument(error.what());
      }
    case Kind::List: {
      json items = json::array();
      for (const auto& item : value.asList()) items.push_back(toJson(item));
      return {{"array", std::move(items)}};
    }
    case Kind::Map:
      return {{"map", fieldsToJson(value.asMap())}};
    // Bytes break out to the throw below, so every kind either returns or throws.
    case Kind::Bytes:
      break;
  }
  throw std::invalid_argument("bytes cannot be stored in a document");
}

json fieldsToJson(const Map& fields) {
  json entries = json::object();
  // Map keys are unique, so no JSON entry is overwritten.
  for (const auto& [key, item] : fields) entries[key] = toJson(item);
  return entries;
}

Value fromJson(const json& j, std::string_view where, const JsonReadLimits& limits) {
  // The root Place has depth 0 and `where` as its text, so every error starts with that name.
  return read(j, Place{Place::Step::Root, nullptr, where}, limits);
}

Map fieldsFromJson(const json& j, std::string_view where, const JsonReadLimits& limits) {
  // Errors at this level name only `where`; errors inside a field start with the field's name.
  if (!j.is_object()) throw JsonFormError(std::string(where) + " must be an object of fields");
  Map fields;
  for (const auto& [name, item] : j.items()) {
    if (limits.isValidKey && !limits.isValidKey(name)) {
      throw JsonFormError(std::string(where) + ": invalid field name");
    }
    // A field's place is its name alone: a field is read as a value of its own.
    fields.emplace_hint(fields.end(), name, fromJson(item, name, limits));
  }
  return fields;
}

}  // namespace tovela::codec
