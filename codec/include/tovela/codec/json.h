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
// timestamp_text.h. Bytes have no JSON form. Pure functions: safe on any thread.
#pragma once

#include <cstdint>
#include <optional>

#include <nlohmann/json.hpp>

#include "tovela/codec/value.h"

namespace tovela::codec {

// Throws std::invalid_argument for bytes and for a timestamp outside the years
// 0001 to 9999.
nlohmann::json toJson(const Value& value);
// Throws std::invalid_argument for JSON that is no value of this form.
Value fromJson(const nlohmann::json& json);

// The bodies of the two number types, for readers of this form into other trees of
// values (the service's own). nullopt for a body of another form.
nlohmann::json doubleBody(double value);
std::optional<double> doubleFromBody(const nlohmann::json& body);
std::optional<int64_t> integerFromBody(const nlohmann::json& body);

}  // namespace tovela::codec
