// The JSON form of a value, as the backend service reads and writes it: an object
// with one key that names the type and holds the value.
//
//   {"null": null}  {"boolean": true}  {"integer": "42"}  {"double": 1.5}
//   {"text": "..."}  {"timestamp": "2026-01-02T03:04:05.000000000Z"}
//   {"array": [value, ...]}  {"map": {"key": value, ...}}
//
// Integers are written as decimal text (JSON numbers lose digits beyond 2^53) and
// read as text or as a JSON integer; doubles that JSON cannot hold are the texts
// "NaN", "Infinity" and "-Infinity"; timestamps have the text form of
// timestamp_text.h. Bytes have no JSON form. A document's fields are a JSON object of
// values, {"name": value, ...}, like the body of a map. Pure functions: safe on any
// thread.
#pragma once

#include <limits>
#include <stdexcept>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tovela/codec/value.h"

namespace tovela::codec {

// JSON that is no value of this form. The message begins with the place: the name
// the reader gave, then ".key" and "[index]" down to the offending part.
class JsonFormError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// What a reader accepts beyond the form itself.
struct JsonReadLimits {
  // Levels of arrays and maps that may lie below the value read.
  int maxDepth = std::numeric_limits<int>::max();
  // The keys that maps and fields may have; nullptr accepts every key.
  bool (*isValidKey)(std::string_view key) = nullptr;
};

// Throws std::invalid_argument for bytes and for a timestamp outside the years
// 0001 to 9999.
nlohmann::json toJson(const Value& value);
nlohmann::json fieldsToJson(const Map& fields);

// Throw JsonFormError.
Value fromJson(const nlohmann::json& json, std::string_view where = "value",
               const JsonReadLimits& limits = {});
Map fieldsFromJson(const nlohmann::json& json, std::string_view where = "fields",
                   const JsonReadLimits& limits = {});

}  // namespace tovela::codec
