#include "tovela/packages/document_database.h"

#include <memory>

#include "method_channel.h"
#include "tovela/channels/channel_names.h"

namespace tovela::packages {

namespace {

constexpr const char* kTag = "database";
const std::string kChannel = channels::kDocumentDatabase;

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

codec::Value writesValue(const std::vector<FieldWrite>& writes) {
  codec::List list;
  for (const auto& write : writes) {
    list.push_back(codec::Value(codec::Map{{"field", codec::Value(write.field)},
                                           {"kind", codec::Value(kindName(write.kind))},
                                           {"value", write.value}}));
  }
  return codec::Value(std::move(list));
}

DocumentSnapshot documentFromValue(const std::string& collection, const codec::Value& value) {
  const codec::Value* id = value.find("id");
  const codec::Value* fields = value.find("fields");
  if (id == nullptr || id->kind() != codec::Kind::String || fields == nullptr ||
      fields->kind() != codec::Kind::Map) {
    throw BackendException(kTag, "bad-reply", "A record in the reply cannot be read.");
  }
  return {DocumentReference(collection, id->asString()), fields->asMap()};
}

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

// One snapshot stream's link to its live query; see the authentication package.
struct SnapshotStream {
  std::string collection;
  codec::Value query;
  std::optional<async::StreamController<QuerySnapshot>> controller;
  std::unique_ptr<detail::EventSubscription> subscription;
};

void failStream(const std::weak_ptr<SnapshotStream>& weak, std::exception_ptr error) {
  if (auto strong = weak.lock(); strong && strong->controller) {
    strong->controller->addError(std::move(error));
  }
}

async::Task<> requestSnapshots(std::string channel, codec::Value query,
                               std::weak_ptr<SnapshotStream> weak) {
  try {
    codec::Value arguments =
        codec::Map{{"channel", codec::Value(channel)}, {"query", std::move(query)}};
    co_await detail::invokeBackend(kChannel, "listen", std::move(arguments), kTag);
  } catch (const BackendException&) {
    failStream(weak, std::current_exception());
  }
}

void startLiveQuery(const std::shared_ptr<SnapshotStream>& link) {
  const std::string channel = detail::EventSubscription::newChannelName(kChannel);
  std::weak_ptr<SnapshotStream> weak = link;
  auto fail = [weak](std::exception_ptr error) { failStream(weak, std::move(error)); };
  link->subscription = std::make_unique<detail::EventSubscription>(
      kChannel, channel, "cancelListen",
      [weak, fail](const codec::Value& event) {
        auto strong = weak.lock();
        if (!strong || !strong->controller) return;
        try {
          strong->controller->add(snapshotFromValue(strong->collection, event));
        } catch (const BackendException&) {
          fail(std::current_exception());
        }
      },
      [fail](const codec::MethodError& error) {
        fail(std::make_exception_ptr(detail::toBackendException(error, kTag)));
      });
  static_cast<void>(requestSnapshots(channel, link->query, weak));  // detached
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

const FieldValue* DocumentSnapshot::field(const std::string& name) const {
  const auto found = fields.find(name);
  return found == fields.end() ? nullptr : &found->second;
}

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
  const std::string collection = collection_;
  const codec::Value reply = co_await detail::invokeBackend(kChannel, "query", toValue(), kTag);
  co_return snapshotFromValue(collection, reply);
}

async::Stream<QuerySnapshot> Query::snapshots() const {
  auto link = std::make_shared<SnapshotStream>();
  link->collection = collection_;
  link->query = toValue();
  link->controller.emplace(
      async::StreamKind::SingleSubscriber, [link] { startLiveQuery(link); },
      [link] {
        link->subscription.reset();
        link->controller.reset();
      });
  return link->controller->stream();
}

async::Task<DocumentReference> CollectionReference::add(std::vector<FieldWrite> writes) const {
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
  co_await detail::invokeBackend(kChannel, "update", std::move(arguments), kTag);
}

CollectionReference DocumentDatabase::collection(std::string name) {
  return CollectionReference(std::move(name));
}

}  // namespace tovela::packages
