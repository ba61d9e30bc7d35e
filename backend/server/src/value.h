// The service's document values: the codec's values and their JSON form
// (tovela/codec/json.h), read within the limits of what the service stores, and the
// order and canonical key that queries and indexes use.
//
// The canonical key gives every value one byte string such that two values are equal
// exactly when their keys are equal; it is what the storage indexes and what equality
// filters compare. Documents hold no bytes: the functions here refuse them.
#pragma once

#include <compare>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "tovela/codec/json.h"
#include "tovela/codec/timestamp_text.h"
#include "tovela/codec/value.h"

namespace tovela::backend {

using codec::Kind;
using codec::List;
using codec::Map;
using codec::Timestamp;
using codec::Value;

Timestamp timestampNow();

std::string canonicalKey(const Value& value);
// Equal exactly when the canonical keys are equal, without building them.
bool sameValue(const Value& a, const Value& b);
// Total order: null < boolean < numbers < timestamp < text < array < map.
std::strong_ordering compareValues(const Value& a, const Value& b);

// Field names: 1 to 1500 bytes without control characters.
bool isValidFieldName(std::string_view name);

// The wire form, read within the service's limits. Throw ApiError(invalid-argument)
// naming the offending place. `nesting` is how deep the value already lies.
constexpr int kMaxValueDepth = 20;
Value decodeValue(const nlohmann::json& json, std::string_view where, int nesting = 0);
Map decodeFields(const nlohmann::json& json, std::string_view where);

}  // namespace tovela::backend
