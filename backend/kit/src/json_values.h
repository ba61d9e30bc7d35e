// The service's JSON forms of queries, writes and documents (the values in them
// have the JSON form of tovela/codec/json.h).
#ifndef TOVELA_BACKEND_KIT_JSON_VALUES_H_
#define TOVELA_BACKEND_KIT_JSON_VALUES_H_

#include <nlohmann/json.hpp>

#include "tovela/backend_kit/documents.h"

namespace tovela::backend_kit {

nlohmann::json queryToJson(const Query& query);
nlohmann::json writesToJson(const std::vector<FieldWrite>& writes);
Document documentFromJson(const std::string& collection, const nlohmann::json& json);

}  // namespace tovela::backend_kit

#endif  // TOVELA_BACKEND_KIT_JSON_VALUES_H_
