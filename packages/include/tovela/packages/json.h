// JSON decoding for the app: nlohmann::json under the app's name.
#pragma once

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

namespace tovela::packages {

using Json = nlohmann::json;

// Thrown for a JSON text whose arrays and objects nest deeper than the decoder allows.
class JsonTooDeep : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Decodes `text`, whose arrays and objects may nest at most `maxDepth` levels deep
// (`[[1]]` is two levels). Throws Json::parse_error for text that is not JSON and
// JsonTooDeep for deeper nesting, which is refused while parsing: a value that deep
// would overflow the stack of whatever walks it recursively (its text form does).
Json decodeJson(const std::string& text, int maxDepth);

// The text form of a JSON value: a string as it is, null as empty text, any other
// value in its compact JSON form (42, true, [1,2], {"a":1}).
std::string jsonText(const Json& value);

}  // namespace tovela::packages
