// Typed document values and their JSON wire form.
//
// A Value is a plain, copyable tree (null, boolean, 64-bit integer, double, timestamp,
// text, array, map). Maps keep their entries sorted by key. Values are not shared
// between threads except as const. The canonical key gives every value one byte
// string such that two values are equal exactly when their keys are equal; it is
// what the storage indexes and what equality filters compare.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "tovela/codec/timestamp_text.h"

namespace tovela::backend {

// Seconds since 1970-01-01T00:00:00Z and nanoseconds.
using Timestamp = codec::PreciseTime;

Timestamp timestampNow();
// The text form of tovela/codec/timestamp_text.h; parseTimestamp throws ApiError.
std::string formatTimestamp(Timestamp t);
Timestamp parseTimestamp(std::string_view text);

class Value;
using Array = std::vector<Value>;
using Map = std::vector<std::pair<std::string, Value>>;  // sorted by key, keys unique

class Value {
 public:
  enum class Type { Null, Boolean, Integer, Double, Timestamp, Text, Array, Map };

  Value() = default;
  static Value boolean(bool b) { return Value(Storage(std::in_place_index<1>, b)); }
  static Value integer(int64_t i) { return Value(Storage(std::in_place_index<2>, i)); }
  static Value real(double d) { return Value(Storage(std::in_place_index<3>, d)); }
  static Value timestamp(Timestamp t) { return Value(Storage(std::in_place_index<4>, t)); }
  static Value text(std::string s) { return Value(Storage(std::in_place_index<5>, std::move(s))); }
  static Value array(Array a) { return Value(Storage(std::in_place_index<6>, std::move(a))); }
  static Value map(Map m);  // sorts m by key

  Type type() const { return static_cast<Type>(v_.index()); }
  bool asBoolean() const { return std::get<1>(v_); }
  int64_t asInteger() const { return std::get<2>(v_); }
  double asDouble() const { return std::get<3>(v_); }
  Timestamp asTimestamp() const { return std::get<4>(v_); }
  const std::string& asText() const { return std::get<5>(v_); }
  const Array& asArray() const { return std::get<6>(v_); }
  Array& asArray() { return std::get<6>(v_); }
  const Map& asMap() const { return std::get<7>(v_); }

 private:
  using Storage =
      std::variant<std::monostate, bool, int64_t, double, Timestamp, std::string, Array, Map>;
  explicit Value(Storage v) : v_(std::move(v)) {}
  Storage v_;
};

// Field lookup in a sorted map; nullptr when absent.
const Value* findField(const Map& map, std::string_view key);
void setField(Map& map, std::string key, Value value);

std::string canonicalKey(const Value& value);
// Equal exactly when the canonical keys are equal, without building them.
bool sameValue(const Value& a, const Value& b);
// Total order: null < boolean < numbers < timestamp < text < array < map.
std::strong_ordering compareValues(const Value& a, const Value& b);

// Wire form. decode* throw ApiError(invalid-argument) naming the offending place.
constexpr int kMaxValueDepth = 20;
Value decodeValue(const nlohmann::json& json, const std::string& where, int depth = 0);
Map decodeFields(const nlohmann::json& json, const std::string& where);
nlohmann::json encodeValue(const Value& value);
nlohmann::json encodeFields(const Map& fields);

// Field names: 1 to 1500 bytes without control characters.
bool isValidFieldName(std::string_view name);

}  // namespace tovela::backend
