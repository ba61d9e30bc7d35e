// The document-database client of the default backend app.
//
// Values: a record's fields are a map from names to typed values (FieldValue:
// null, bool, 64-bit integer, double, text, timestamp, list, map). Queries are
// plain values built step by step:
//
//   auto families = DocumentDatabase::collection("families");
//   auto mine = families.whereArrayContains("members", FieldValue(uid))
//                   .orderBy("createdAt", SortDirection::Descending);
//   QuerySnapshot once = co_await mine.get();
//   Stream<QuerySnapshot> live = mine.snapshots();
//
// Loop thread only. get(), add() and update() complete on the loop; snapshots()
// makes a new single-subscriber stream per call, which starts the live query when
// listened to, delivers one snapshot at once and one after each change of the
// result (none for a change that alters nothing), and stops when the subscription
// is cancelled. A refused query delivers one error event. Failures are
// BackendExceptions with the tag "database".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tovela/async/stream.h"
#include "tovela/async/task.h"
#include "tovela/codec/value.h"
#include "tovela/packages/backend_error.h"

namespace tovela::packages {

using FieldValue = codec::Value;
using FieldMap = codec::Map;
using FieldList = codec::List;
using Timestamp = codec::Timestamp;

enum class SortDirection { Ascending, Descending };

// One change of an add or an update.
struct FieldWrite {
  enum class Kind { Set, ArrayUnion, Increment, ServerTimestamp };
  std::string field;
  Kind kind = Kind::Set;
  FieldValue value;

  static FieldWrite set(std::string field, FieldValue value);
  // Adds each element that the array does not hold yet.
  static FieldWrite arrayUnion(std::string field, FieldList elements);
  // Adds an integer on the service's side.
  static FieldWrite increment(std::string field, int64_t by);
  // The service's time of the write.
  static FieldWrite serverTimestamp(std::string field);
};

class DocumentReference {
 public:
  DocumentReference(std::string collection, std::string id)
      : collection_(std::move(collection)), id_(std::move(id)) {}
  const std::string& collection() const { return collection_; }
  const std::string& id() const { return id_; }

  async::Task<> update(std::vector<FieldWrite> writes) const;

  friend bool operator==(const DocumentReference&, const DocumentReference&) = default;

 private:
  std::string collection_;
  std::string id_;
};

struct DocumentSnapshot {
  DocumentReference reference;
  FieldMap fields;
  // The field's value, or null when the record has no such field.
  const FieldValue* field(const std::string& name) const;
};

struct QuerySnapshot {
  std::vector<DocumentSnapshot> docs;
};

class Query {
 public:
  explicit Query(std::string collection) : collection_(std::move(collection)) {}

  Query whereEqualTo(std::string field, FieldValue value) const;
  Query whereArrayContains(std::string field, FieldValue value) const;
  Query orderBy(std::string field, SortDirection direction = SortDirection::Ascending) const;
  Query limit(int64_t count) const;

  async::Task<QuerySnapshot> get() const;
  async::Stream<QuerySnapshot> snapshots() const;

  const std::string& collection() const { return collection_; }
  // The query in its channel form (for the native half and for tests).
  codec::Value toValue() const;

 private:
  struct Filter {
    std::string field;
    std::string op;
    FieldValue value;
  };
  std::string collection_;
  std::vector<Filter> filters_;
  std::optional<std::pair<std::string, SortDirection>> orderBy_;
  std::optional<int64_t> limit_;
};

class CollectionReference : public Query {
 public:
  explicit CollectionReference(std::string name) : Query(std::move(name)) {}
  // Adds a record with an id chosen by the service.
  async::Task<DocumentReference> add(std::vector<FieldWrite> writes) const;
};

class DocumentDatabase {
 public:
  static CollectionReference collection(std::string name);
};

}  // namespace tovela::packages
