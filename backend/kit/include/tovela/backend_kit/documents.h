// Queries, writes and documents of the document database, as plain data.
//
// Field values are channel values (tovela::codec::Value): null, bool, integer,
// double, text, timestamp, list (array) and map. Bytes are not storable.
#ifndef TOVELA_BACKEND_KIT_DOCUMENTS_H_
#define TOVELA_BACKEND_KIT_DOCUMENTS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tovela/codec/value.h"

namespace tovela::backend_kit {

using FieldValue = codec::Value;
using Fields = codec::Map;

enum class FilterOperator { Equal, ArrayContains };
enum class SortDirection { Ascending, Descending };

struct Filter {
  std::string field;
  FilterOperator op = FilterOperator::Equal;
  FieldValue value;
  friend bool operator==(const Filter&, const Filter&) = default;
};

struct Ordering {
  std::string field;
  SortDirection direction = SortDirection::Ascending;
  friend bool operator==(const Ordering&, const Ordering&) = default;
};

struct Query {
  std::string collection;
  std::vector<Filter> filters;
  std::optional<Ordering> orderBy;
  std::optional<int64_t> limit;
  friend bool operator==(const Query&, const Query&) = default;
};

// One change of a write: set a field, or a transform the service applies.
enum class WriteKind { Set, ArrayUnion, Increment, ServerTimestamp };

struct FieldWrite {
  std::string field;
  WriteKind kind = WriteKind::Set;
  FieldValue value;  // Set: the value; ArrayUnion: a list; Increment: an integer
  friend bool operator==(const FieldWrite&, const FieldWrite&) = default;
};

struct Document {
  std::string collection;
  std::string id;
  Fields fields;
  friend bool operator==(const Document&, const Document&) = default;
};

}  // namespace tovela::backend_kit

#endif  // TOVELA_BACKEND_KIT_DOCUMENTS_H_
