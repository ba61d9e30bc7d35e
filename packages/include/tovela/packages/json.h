// JSON decoding for the app: nlohmann::json under the app's name.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace tovela::packages {

using Json = nlohmann::json;

// Throws Json::parse_error for text that is not JSON.
Json decodeJson(const std::string& text);

// The text form of a JSON value: a string as it is, null as empty text, any other
// value in its compact JSON form (42, true, [1,2], {"a":1}).
std::string jsonText(const Json& value);

}  // namespace tovela::packages
