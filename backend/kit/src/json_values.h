// The service's JSON forms of typed values, queries and writes.
#ifndef TOVELA_BACKEND_KIT_JSON_VALUES_H_
#define TOVELA_BACKEND_KIT_JSON_VALUES_H_

#include <nlohmann/json.hpp>

#include "tovela/backend_kit/documents.h"

namespace tovela::backend_kit {

// Throw std::invalid_argument for values the service cannot store (bytes) or
// JSON that is no typed value.
nlohmann::json valueToJson(const FieldValue& value);
FieldValue valueFromJson(const nlohmann::json& json);

nlohmann::json queryToJson(const Query& query);
nlohmann::json writesToJson(const std::vector<FieldWrite>& writes);
Document documentFromJson(const std::string& collection, const nlohmann::json& json);

// RFC 3339 UTC text and microseconds since the epoch.
int64_t parseTimestamp(const std::string& text);
std::string formatTimestamp(int64_t microseconds);

}  // namespace tovela::backend_kit

#endif  // TOVELA_BACKEND_KIT_JSON_VALUES_H_
