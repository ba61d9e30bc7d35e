// Channel forms of queries, writes and documents for the document database.
//
//   query:     {"collection": text, "where": [{"field", "op": "==" | "array-contains",
//              "value"}], "orderBy": {"field", "direction": "asc" | "desc"}, "limit": int}
//   writes:    [{"field", "kind": "set" | "arrayUnion" | "increment" |
//              "serverTimestamp", "value"}]
//   document:  {"id": text, "fields": map}
#ifndef TOVELA_PLUGINS_DATABASE_VALUES_H_
#define TOVELA_PLUGINS_DATABASE_VALUES_H_

#include <vector>

#include "tovela/backend_kit/documents.h"
#include "tovela/codec/value.h"

namespace tovela::plugins {

// Throw std::invalid_argument naming what is wrong.
backend_kit::Query queryFromValue(const codec::Value& value);
std::vector<backend_kit::FieldWrite> writesFromValue(const codec::Value& value);

codec::Value documentsValue(const std::vector<backend_kit::Document>& documents);
codec::Value documentValue(const backend_kit::Document& document);

}  // namespace tovela::plugins

#endif  // TOVELA_PLUGINS_DATABASE_VALUES_H_
