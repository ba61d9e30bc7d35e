/*
 * Turns field writes and queries into codec maps sent over the document-database channel with the
 * tag "database", and turns replies back into snapshots. The query builders each copy the query
 * and change the copy, so a base query can be reused for several variants. get() sends toValue()
 * as "query"; snapshots() passes it under "query" to the "listen"/"cancelListen" pair; add and
 * update send a "writes" list. Replies carry a "documents" list of {id, fields} maps, and one
 * unreadable record throws "bad-reply".
 */
#include "tovela/packages/document_database.h"

#include <memory>

#include "method_channel.h"
#include "native_event_stream.h"
#include "tovela/channels/channel_names.h"

namespace tovela::packages {

namespace {

constexpr const char* kTag = "database";
const std::string kChannel = channels::kDocumentDatabase;

// The trailing return covers a value outside the four enumerators.
const char* kindName(FieldWrite::Kind kind) {
  switch (kind) {
    case FieldWrite::Kind::Set:
      return "set";
    case FieldWrite::Kind::ArrayUnion:
      return "arrayUnion";
    case FieldWrite::Kind::Increment:
      return "increment";
    case FieldWrite::Kind::ServerTimestamp:
      return "serverTimestamp";
  }
  return "set";
}

// Each write becomes {field, kind, value}; a server timestamp sends the null value its factory
// stores.
codec::Value writesValue(const std::vector<FieldWrite>& writes) {
  codec::List list;
  for (const auto& write : writes) {
    list.push_back(codec::Value(codec::Map{{"field", codec::Value(write.field)},
                                           {"kind", codec::Value(kindName(write.kind))},
                                           {"value", write.value}}));
  }
  return codec::Value(std::move(list));
}

// The reply carries no collection, so the reference pairs the caller's collection with the
// record's id.
DocumentSnapshot documentFromValue(const std::string& collection, const codec::Value& value) {
  const codec::Value* id = value.find("id");
  const codec::Value* fields = value.find("fields");
  if (id == nullptr || id->kind() != codec::Kind::String || fields == nullptr ||
      fields->kind() != codec::Kind::Map) {
    throw BackendException(kTag, "bad-reply", "A record in the reply cannot be read.");
  }
  return {DocumentReference(collection, id->asString()), fields->asMap()};
}

// An empty "documents" list gives a snapshot with no docs; one bad record fails the whole
// snapshot.
QuerySnapshot snapshotFromValue(const std::string& collection, const codec::Value& value) {
  const codec::Value* documents = value.find("documents");
  if (documents == nullptr || documents->kind() != codec::Kind::List) {
    throw BackendException(kTag, "bad-reply", "The reply holds no records.");
  }
  QuerySnapshot snapshot;
  for (const auto& item : documents->asList()) {
    snapshot.docs.push_back(documentFromValue(collection, item));
  }
  return snapshot;
}

}  // namespace

FieldWrite FieldWrite::set(std::string field, FieldValue value) {
  return {std::move(field), Kind::Set, std::move(value)};
}
FieldWrite FieldWrite::arrayUnion(std::string field, FieldList elements) {
  return {std::move(field), Kind::ArrayUnion, FieldValue(std::move(elements))};
}
FieldWrite FieldWrite::increment(std::string field, int64_t by) {
  return {std::move(field), Kind::Increment, FieldValue(by)};
}
FieldWrite FieldWrite::serverTimestamp(std::string field) {
  return {std::move(field), Kind::ServerTimestamp, FieldValue()};
}

// The pointer points into this snapshot's map and is valid only while the snapshot lives
// unchanged.
const FieldValue* DocumentSnapshot::field(const std::string& name) const {
  const auto found = fields.find(name);
  return found == fields.end() ? nullptr : &found->second;
}

// Filters accumulate in call order, so chaining two whereEqualTo calls sends both.
Query Query::whereEqualTo(std::string field, FieldValue value) const {
  Query next = *this;
  next.filters_.push_back({std::move(field), "==", std::move(value)});
  return next;
}

Query Query::whereArrayContains(std::string field, FieldValue value) const {
  Query next = *this;
  next.filters_.push_back({std::move(field), "array-contains", std::move(value)});
  return next;
}

// Replaces any earlier ordering; only one ordering is kept, and limit likewise keeps only its last
// count.
Query Query::orderBy(std::string field, SortDirection direction) const {
  Query next = *this;
  next.orderBy_ = std::make_pair(std::move(field), direction);
  return next;
}

Query Query::limit(int64_t count) const {
  Query next = *this;
  next.limit_ = count;
  return next;
}

// Keys appear only when set: collection("families").limit(5) gives {"collection": "families",
// "limit": 5}.
codec::Value Query::toValue() const {
  codec::Map map{{"collection", codec::Value(collection_)}};
  codec::List where;
  for (const auto& filter : filters_) {
    where.push_back(codec::Value(codec::Map{{"field", codec::Value(filter.field)},
                                            {"op", codec::Value(filter.op)},
                                            {"value", filter.value}}));
  }
  if (!where.empty()) map.emplace("where", codec::Value(std::move(where)));
  if (orderBy_) {
    map.emplace(
        "orderBy",
        codec::Value(codec::Map{
            {"field", codec::Value(orderBy_->first)},
            {"direction",
             codec::Value(orderBy_->second == SortDirection::Ascending ? "asc" : "desc")}}));
  }
  if (limit_) map.emplace("limit", codec::Value(*limit_));
  return codec::Value(std::move(map));
}

async::Task<QuerySnapshot> Query::get() const {
  // Copied before the suspension so the name stays valid even if the query object is gone when the
  // reply arrives.
  const std::string collection = collection_;
  const codec::Value reply = co_await detail::invokeBackend(kChannel, "query", toValue(), kTag);
  co_return snapshotFromValue(collection, reply);
}

async::Stream<QuerySnapshot> Query::snapshots() const {
  return detail::NativeEventStream<QuerySnapshot>::open(
      {kChannel, "listen", "cancelListen", codec::Map{{"query", toValue()}}, kTag},
      [collection = collection_](const codec::Value& event) {
        return snapshotFromValue(collection, event);
      });
}

async::Task<DocumentReference> CollectionReference::add(std::vector<FieldWrite> writes) const {
  // Copied before the suspension for the same reason as in get(); the reply must be a full record
  // with a string id and a map of fields, though only its reference is returned.
  const std::string name = collection();
  codec::Value arguments =
      codec::Map{{"collection", codec::Value(name)}, {"writes", writesValue(writes)}};
  const codec::Value reply =
      co_await detail::invokeBackend(kChannel, "add", std::move(arguments), kTag);
  co_return documentFromValue(name, reply).reference;
}

async::Task<> DocumentReference::update(std::vector<FieldWrite> writes) const {
  codec::Value arguments = codec::Map{{"collection", codec::Value(collection_)},
                                      {"id", codec::Value(id_)},
                                      {"writes", writesValue(writes)}};
  // The reply is not read; completion alone means the update succeeded.
  co_await detail::invokeBackend(kChannel, "update", std::move(arguments), kTag);
}

// Only wraps the name; no backend call is made until a query or add runs.
CollectionReference DocumentDatabase::collection(std::string name) {
  return CollectionReference(std::move(name));
}

}  // namespace tovela::packages
