/*
 * Converts channel Values into backend_kit queries and field writes, and converts documents back
 * into Values, using the forms listed in database_values.h. Any malformed part throws
 * std::invalid_argument naming the key or operator at fault. Conversion stops at the first error,
 * so nothing partial is returned.
 */
#include "database_values.h"

#include <stdexcept>
#include <string>

namespace tovela::plugins {

using codec::Kind;
using codec::Value;

namespace {

// Fails when the key is absent or holds another kind; the message names the key and the kind text
// from codec::kindName.
const Value& require(const Value& map, const char* key, Kind kind) {
  const Value* found = map.find(key);
  if (found == nullptr || found->kind() != kind) {
    throw std::invalid_argument(std::string("\"") + key + "\" must be a " + codec::kindName(kind));
  }
  return *found;
}

// Checks presence only; any kind is accepted.
const Value& requireValue(const Value& map, const char* key) {
  const Value* found = map.find(key);
  if (found == nullptr) throw std::invalid_argument(std::string("\"") + key + "\" is missing");
  return *found;
}

}  // namespace

backend_kit::Query queryFromValue(const Value& value) {
  if (value.kind() != Kind::Map) throw std::invalid_argument("the query must be a map");
  backend_kit::Query query;
  query.collection = require(value, "collection", Kind::String).asString();
  // "where", "orderBy" and "limit" are optional: absent or null leaves the query's default.
  // Filters keep list order; e.g. [{"field":"tags","op":"array-contains","value":"a"}] gives one
  // ArrayContains filter on tags.
  if (const Value* where = value.find("where"); where != nullptr && !where->isNull()) {
    if (where->kind() != Kind::List) throw std::invalid_argument("\"where\" must be a list");
    for (const Value& item : where->asList()) {
      backend_kit::Filter filter;
      filter.field = require(item, "field", Kind::String).asString();
      const std::string& op = require(item, "op", Kind::String).asString();
      // Only these two operator strings are known, and matching is exact, so "=" or
      // "ARRAY-CONTAINS" throws.
      if (op == "==") {
        filter.op = backend_kit::FilterOperator::Equal;
      } else if (op == "array-contains") {
        filter.op = backend_kit::FilterOperator::ArrayContains;
      } else {
        throw std::invalid_argument("unknown filter operator \"" + op + "\"");
      }
      filter.value = requireValue(item, "value");
      query.filters.push_back(std::move(filter));
    }
  }
  if (const Value* orderBy = value.find("orderBy"); orderBy != nullptr && !orderBy->isNull()) {
    backend_kit::Ordering ordering;
    // orderBy is a single map, not a list, so a query has at most one ordering.
    ordering.field = require(*orderBy, "field", Kind::String).asString();
    const std::string& direction = require(*orderBy, "direction", Kind::String).asString();
    if (direction == "asc") {
      ordering.direction = backend_kit::SortDirection::Ascending;
    } else if (direction == "desc") {
      ordering.direction = backend_kit::SortDirection::Descending;
    } else {
      throw std::invalid_argument("unknown direction \"" + direction + "\"");
    }
    query.orderBy = ordering;
  }
  if (const Value* limit = value.find("limit"); limit != nullptr && !limit->isNull()) {
    if (limit->kind() != Kind::Int) throw std::invalid_argument("\"limit\" must be an int");
    query.limit = limit->asInt();
  }
  return query;
}

std::vector<backend_kit::FieldWrite> writesFromValue(const Value& value) {
  // An empty list yields no writes; items are checked in order, so the first bad one throws.
  if (value.kind() != Kind::List) throw std::invalid_argument("the writes must be a list");
  std::vector<backend_kit::FieldWrite> writes;
  for (const Value& item : value.asList()) {
    backend_kit::FieldWrite write;
    write.field = require(item, "field", Kind::String).asString();
    const std::string& kind = require(item, "kind", Kind::String).asString();
    // The rule for "value" depends on the kind: set takes any present value, arrayUnion a list and
    // increment an int, while serverTimestamp ignores "value" entirely.
    if (kind == "set") {
      write.kind = backend_kit::WriteKind::Set;
      write.value = requireValue(item, "value");
    } else if (kind == "arrayUnion") {
      write.kind = backend_kit::WriteKind::ArrayUnion;
      write.value = require(item, "value", Kind::List);
    } else if (kind == "increment") {
      write.kind = backend_kit::WriteKind::Increment;
      write.value = require(item, "value", Kind::Int);
    } else if (kind == "serverTimestamp") {
      write.kind = backend_kit::WriteKind::ServerTimestamp;
    } else {
      throw std::invalid_argument("unknown write kind \"" + kind + "\"");
    }
    writes.push_back(std::move(write));
  }
  return writes;
}

Value documentValue(const backend_kit::Document& document) {
  return Value(codec::Map{{"id", Value(document.id)}, {"fields", Value(document.fields)}});
}

Value documentsValue(const std::vector<backend_kit::Document>& documents) {
  codec::List list;
  // Order is kept; an empty vector gives {"documents": []}.
  for (const auto& document : documents) list.push_back(documentValue(document));
  return Value(codec::Map{{"documents", Value(std::move(list))}});
}

}  // namespace tovela::plugins
