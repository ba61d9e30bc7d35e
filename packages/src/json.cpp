#include "tovela/packages/json.h"

namespace tovela::packages {

Json decodeJson(const std::string& text) {
  return Json::parse(text);
}

std::string jsonText(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_null()) return {};
  return value.dump();
}

}  // namespace tovela::packages
