// Queries over one collection: AND of equality and array-membership filters, one
// optional ordering, a limit. Parsing from the wire form, matching a document, and
// putting documents into the query's order. Plain values; no shared state.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "value.h"

namespace tovela::backend {

enum class FilterOp { Equal, ArrayContains };
enum class Direction { Ascending, Descending };

struct Filter {
  std::string field;
  FilterOp op = FilterOp::Equal;
  Value value;
  std::string valueKey;  // canonicalKey(value)
};

struct Ordering {
  std::string field;
  Direction direction = Direction::Ascending;
};

constexpr int kMaxQueryLimit = 10000;

struct Query {
  std::vector<Filter> filters;
  std::optional<Ordering> orderBy;
  int limit = kMaxQueryLimit;
  bool limitGiven = false;

  // One text per distinct query; listeners of equal queries share their work.
  std::string canonical() const;
};

Query parseQuery(const nlohmann::json& body);

struct Document {
  std::string id;
  Map fields;
  Timestamp createTime;
  Timestamp updateTime;
};

nlohmann::json encodeDocument(const Document& doc);

// Whether the fields pass every filter, and carry the ordering field if there is one.
bool matchesQuery(const Query& query, const Map& fields);
// True when a sorts before b in the query's order (ties by id).
bool sortsBefore(const Query& query, const Document& a, const Document& b);

}  // namespace tovela::backend
