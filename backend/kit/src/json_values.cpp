/*
 * Converts a Query and a list of FieldWrite into the service's JSON request bodies, and converts a
 * JSON document object back into a Document; values inside them go through the codec's toJson and
 * fieldsFromJson. Parts that are absent, such as no filters, no ordering, no limit, no plain
 * fields or no transforms, leave their keys out.
 */
#include "json_values.h"

#include "tovela/codec/json.h"

namespace tovela::backend_kit {

using nlohmann::json;

json queryToJson(const Query& query) {
  json body = json::object();
  if (!query.filters.empty()) {
    json where = json::array();
    for (const auto& filter : query.filters) {
      where.push_back({{"field", filter.field},
                       {"op", filter.op == FilterOperator::Equal ? "==" : "array-contains"},
                       {"value", codec::toJson(filter.value)}});
    }
    body["where"] = where;
  }
  if (query.orderBy) {
    body["orderBy"] = {
        {"field", query.orderBy->field},
        {"direction", query.orderBy->direction == SortDirection::Ascending ? "asc" : "desc"}};
  }
  if (query.limit) body["limit"] = *query.limit;
  return body;
}

json writesToJson(const std::vector<FieldWrite>& writes) {
  json fields = json::object();
  json transforms = json::array();
  // Set writes fill "fields" keyed by field name, so a later Set to the same field replaces an
  // earlier one; the other kinds are appended to "transforms" in the order given.
  for (const auto& write : writes) {
    switch (write.kind) {
      case WriteKind::Set:
        fields[write.field] = codec::toJson(write.value);
        break;
      case WriteKind::ArrayUnion: {
        json items = json::array();
        // The value of an ArrayUnion write is read with asList, and each of its items becomes one
        // array element.
        for (const auto& item : write.value.asList()) items.push_back(codec::toJson(item));
        transforms.push_back({{"field", write.field}, {"arrayUnion", items}});
        break;
      }
      case WriteKind::Increment:
        transforms.push_back({{"field", write.field}, {"increment", codec::toJson(write.value)}});
        break;
      case WriteKind::ServerTimestamp:
        transforms.push_back({{"field", write.field}, {"serverTimestamp", true}});
        break;
    }
  }
  json body = json::object();
  // An empty list of writes yields an empty object.
  if (!fields.empty()) body["fields"] = fields;
  if (!transforms.empty()) body["transforms"] = transforms;
  return body;
}

Document documentFromJson(const std::string& collection, const json& j) {
  Document document;
  document.collection = collection;
  // "id" is required, and at() throws when it is missing; "fields" is optional and leaves the
  // document's fields untouched when absent.
  document.id = j.at("id").get<std::string>();
  if (j.contains("fields")) document.fields = codec::fieldsFromJson(j.at("fields"));
  return document;
}

}  // namespace tovela::backend_kit
