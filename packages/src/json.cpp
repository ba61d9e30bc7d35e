#include "tovela/packages/json.h"

namespace tovela::packages {

Json decodeJson(const std::string& text, int maxDepth) {
  // The parser itself keeps its nesting on the heap; the callback sees each array and
  // object start with the number of levels around it.
  return Json::parse(text, [maxDepth](int depth, Json::parse_event_t event, Json&) {
    if ((event == Json::parse_event_t::array_start ||
         event == Json::parse_event_t::object_start) &&
        depth >= maxDepth) {
      throw JsonTooDeep("the JSON text nests deeper than " + std::to_string(maxDepth) +
                        " levels");
    }
    return true;
  });
}

std::string jsonText(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_null()) return {};
  return value.dump();
}

}  // namespace tovela::packages
