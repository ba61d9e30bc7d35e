/*
 * Keeps an in-memory AppBackend for the screen tests: accounts, a signed-in user, and a list of
 * family records that queries read. Every backend call first passes gate, which counts it and then
 * lets it finish, fails it once with an error set by failNext, or parks it in a queue until the
 * test calls release or fail. Sign-in changes go to every open sign-in stream, and each change to
 * the records re-runs every open live query and sends its result. The installed version reader and
 * the link launcher return or log what the test set.
 */
#include "fake_backend.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "tovela/packages/backend_error.h"

namespace tovela::app::testing {

using codec::Value;
using packages::FieldWrite;

std::exception_ptr backendError(const std::string& tag, const std::string& code,
                                const std::string& message) {
  // Wraps the same BackendException type that the fake's own calls throw.
  return std::make_exception_ptr(packages::BackendException(tag, code, message));
}

FakeBackend::FakeBackend() {
  // The previous instance is kept so the destructor can restore it; fakes therefore have to be
  // destroyed in reverse order of creation.
  previous_ = AppBackend::setInstance(this);
}
FakeBackend::~FakeBackend() {
  AppBackend::setInstance(previous_);
}

void FakeBackend::addAccount(const std::string& email, const std::string& password,
                             const std::string& uid, std::optional<std::string> shownEmail) {
  // The shown e-mail defaults to the sign-in e-mail when none is given.
  accounts_[email] = Account{password, packages::AuthUser{uid, shownEmail ? shownEmail : email}};
}

void FakeBackend::setSignedIn(std::optional<packages::AuthUser> user) {
  user_ = std::move(user);
  publishUser();
}

std::string FakeBackend::addRecord(packages::FieldMap fields) {
  // Ids come from the counter that add() uses too, so ids stay unique across both ways of adding.
  std::string id = "family-" + std::to_string(nextId_++);
  if (!fields.contains("createdAt"))
    fields["createdAt"] = Value(codec::Timestamp::fromMicroseconds(clock_++));
  records_.push_back({id, std::move(fields)});
  publishRecords();
  return id;
}

const FakeRecord* FakeBackend::record(const std::string& id) const {
  for (const FakeRecord& r : records_) {
    if (r.id == id) return &r;
  }
  return nullptr;
}

void FakeBackend::hold(Call call) {
  // Only the next call of that kind that reaches gate is parked; requests add up, one per call.
  ++holdRequests_[call];
}

void FakeBackend::release(Call call) {
  auto& queue = held_[call];
  // The call must already have reached gate, so a test has to pump before releasing it; held calls
  // are released oldest first.
  if (queue.empty()) throw std::logic_error("no call of that kind is waiting");
  queue.front()->setValue();
  queue.pop_front();
}

void FakeBackend::fail(Call call, std::exception_ptr error) {
  auto& queue = held_[call];
  if (queue.empty()) throw std::logic_error("no call of that kind is waiting");
  queue.front()->setError(std::move(error));
  queue.pop_front();
}

void FakeBackend::failNext(Call call, std::exception_ptr error) {
  // A second failNext before any call replaces the first error instead of queueing it.
  nextFailure_[call] = std::move(error);
}

bool FakeBackend::waiting(Call call) const {
  auto it = held_.find(call);
  return it != held_.end() && !it->second.empty();
}

int FakeBackend::calls(Call call) const {
  auto it = calls_.find(call);
  return it == calls_.end() ? 0 : it->second;
}

async::Task<> FakeBackend::gate(Call call) {
  // Counted before deciding, so held and failed calls are counted too.
  ++calls_[call];
  async::Promise<void> immediate;
  async::Future<void> done = immediate.future();
  // A pending hold takes precedence, and the failNext error then stays for a later call.
  if (holdRequests_[call] > 0) {
    --holdRequests_[call];
    auto held = std::make_unique<async::Promise<void>>();
    done = held->future();
    held_[call].push_back(std::move(held));
  } else if (auto failure = std::exchange(nextFailure_[call], nullptr)) {
    immediate.setError(failure);
  } else {
    immediate.setValue();
  }
  // With no hold, the future is already settled, but the coroutine still resumes through the
  // await.
  co_await std::move(done);
}

async::Task<> FakeBackend::initialize(packages::BackendOptions) {
  co_await gate(Call::Initialize);
}

async::Stream<std::optional<packages::AuthUser>> FakeBackend::authStateChanges() {
  ++authStreamsMade;
  // Each call makes a new single-subscriber stream with its own listener, counted in
  // authStreamsMade.
  auto listener = std::make_shared<AuthListener>();
  std::weak_ptr<AuthListener> weak = listener;
  listener->controller =
      std::make_unique<async::StreamController<std::optional<packages::AuthUser>>>(
          async::StreamKind::SingleSubscriber, nullptr, [weak] {
            if (auto l = weak.lock()) l->listening = false;
          });
  listener->listening = true;
  if (authStreamError) {
    listener->controller->addError(authStreamError);
  } else {
    // The current user, or the set error, is queued at once, so a new subscriber's first event is
    // the present sign-in state.
    listener->controller->add(user_);
  }
  authListeners_.push_back(listener);
  return listener->controller->stream();
}

void FakeBackend::publishUser() {
  // Cancelled streams are dropped before sending, so they receive nothing more.
  std::erase_if(authListeners_, [](const auto& l) { return !l->listening; });
  for (const auto& listener : authListeners_) listener->controller->add(user_);
}

async::Task<> FakeBackend::signIn(std::string email, std::string password) {
  // The credentials are recorded before gate, so held and failed attempts appear in the list too.
  signInCredentials.emplace_back(email, password);
  co_await gate(Call::SignIn);
  auto it = accounts_.find(email);
  // An unknown e-mail and a wrong password give the same error.
  if (it == accounts_.end() || it->second.password != password) {
    throw packages::BackendException("auth", "invalid-credential", "wrong e-mail or password");
  }
  setSignedIn(it->second.user);
}

async::Task<> FakeBackend::createAccount(std::string email, std::string password) {
  createdCredentials.emplace_back(email, password);
  co_await gate(Call::CreateAccount);
  if (accounts_.contains(email)) {
    throw packages::BackendException("auth", "email-already-in-use", "the account exists");
  }
  // The new account's uid is "uid-" followed by the e-mail, and signing in publishes that user to
  // every open stream.
  addAccount(email, password, "uid-" + email);
  setSignedIn(accounts_[email].user);
}

async::Task<> FakeBackend::signOut() {
  co_await gate(Call::SignOut);
  setSignedIn(std::nullopt);
}

namespace {

bool matches(const packages::FieldMap& fields, const Value& filter) {
  const std::string& field = filter.find("field")->asString();
  const std::string& op = filter.find("op")->asString();
  const Value& wanted = *filter.find("value");
  auto it = fields.find(field);
  // A record without the field never matches, whatever the operator.
  if (it == fields.end()) return false;
  if (op == "==") return it->second == wanted;
  if (op == "array-contains") {
    // For "array-contains", a field that is not a list never matches.
    if (it->second.kind() != codec::Kind::List) return false;
    const auto& list = it->second.asList();
    return std::find(list.begin(), list.end(), wanted) != list.end();
  }
  throw std::logic_error("the fake does not know the filter " + op);
}

int64_t createdAtOf(const packages::FieldMap& fields) {
  auto it = fields.find("createdAt");
  // A missing or non-timestamp createdAt counts as 0, so such records sort before every stamped
  // one in ascending order.
  return it != fields.end() && it->second.kind() == codec::Kind::Timestamp
             ? it->second.asTimestamp().microseconds()
             : 0;
}

}  // namespace

packages::QuerySnapshot FakeBackend::evaluate(const Value& query) const {
  const std::string& collection = query.find("collection")->asString();
  packages::QuerySnapshot snapshot;
  // Every collection but "families" is empty.
  if (collection != "families") return snapshot;
  for (const FakeRecord& r : records_) {
    bool keep = true;
    if (const Value* where = query.find("where")) {
      // The filters are combined with AND; a record is kept only when all of them match.
      for (const Value& filter : where->asList()) keep = keep && matches(r.fields, filter);
    }
    if (keep) snapshot.docs.push_back({packages::DocumentReference(collection, r.id), r.fields});
  }
  if (const Value* order = query.find("orderBy")) {
    if (order->find("field")->asString() != "createdAt") {
      throw std::logic_error("the fake orders by createdAt only");
    }
    const bool descending = order->find("direction")->asString() == "desc";
    // A stable sort keeps equal createdAt values in insertion order; with stamps 5, 7 and 6,
    // "desc" gives 7, 6, 5.
    std::stable_sort(snapshot.docs.begin(), snapshot.docs.end(), [&](const auto& a, const auto& b) {
      return descending ? createdAtOf(a.fields) > createdAtOf(b.fields)
                        : createdAtOf(a.fields) < createdAtOf(b.fields);
    });
  }
  if (const Value* limit = query.find("limit")) {
    // The limit applies after the sort; with limit 2 on the example above, the result is 7 and 6.
    if (snapshot.docs.size() > static_cast<size_t>(limit->asInt())) {
      snapshot.docs.erase(snapshot.docs.begin() + limit->asInt(), snapshot.docs.end());
    }
  }
  return snapshot;
}

async::Task<packages::QuerySnapshot> FakeBackend::get(packages::Query query) {
  const Value value = query.toValue();
  if (const Value* where = value.find("where")) {
    for (const Value& filter : where->asList()) {
      if (filter.find("field")->asString() == "inviteCode") {
        // The invite codes looked up are recorded before gate, so held and failed lookups are
        // recorded too.
        queriedInviteCodes.push_back(filter.find("value")->asString());
      }
    }
  }
  co_await gate(Call::Get);
  // The records are read after gate, so a held lookup sees the records as they are when it is
  // released.
  co_return evaluate(value);
}

async::Stream<packages::QuerySnapshot> FakeBackend::snapshots(packages::Query query) {
  // Like authStateChanges: one single-subscriber stream per call, whose cancel callback holds a
  // weak pointer.
  ++liveQueriesMade;
  auto live = std::make_shared<LiveQuery>();
  std::weak_ptr<LiveQuery> weak = live;
  live->query = query.toValue();
  live->controller = std::make_unique<async::StreamController<packages::QuerySnapshot>>(
      async::StreamKind::SingleSubscriber, nullptr, [weak] {
        if (auto l = weak.lock()) l->listening = false;
      });
  live->listening = true;
  if (liveQueryError_) {
    live->controller->addError(liveQueryError_);
  } else {
    // The first result is queued at once, so a subscriber sees the current records before any
    // change.
    live->controller->add(evaluate(live->query));
  }
  liveQueries_.push_back(live);
  return live->controller->stream();
}

void FakeBackend::publishRecords() {
  std::erase_if(liveQueries_, [](const auto& l) { return !l->listening; });
  for (const auto& live : liveQueries_) {
    // While an error is set, every change sends that error to every open query instead of a
    // result.
    if (liveQueryError_) {
      live->controller->addError(liveQueryError_);
    } else {
      live->controller->add(evaluate(live->query));
    }
  }
}

void FakeBackend::apply(packages::FieldMap& fields, const std::vector<FieldWrite>& writes) {
  for (const FieldWrite& write : writes) {
    switch (write.kind) {
      case FieldWrite::Kind::Set:
        fields[write.field] = write.value;
        break;
      case FieldWrite::Kind::ServerTimestamp:
        // Server stamps share the record clock, so they rise strictly across all writes and added
        // records.
        fields[write.field] = Value(codec::Timestamp::fromMicroseconds(clock_++));
        break;
      case FieldWrite::Kind::Increment: {
        Value& current = fields[write.field];
        // A missing or non-integer field counts as 0, so an increment of 1 on a fresh record gives
        // 1.
        const int64_t base = current.kind() == codec::Kind::Int ? current.asInt() : 0;
        current = Value(base + write.value.asInt());
        break;
      }
      case FieldWrite::Kind::ArrayUnion: {
        Value& current = fields[write.field];
        // A field that is not a list becomes an empty list first; items are then appended in
        // order, skipping any already present, duplicates within the write included.
        if (current.kind() != codec::Kind::List) current = Value(codec::List{});
        for (const Value& item : write.value.asList()) {
          auto& list = current.asList();
          if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
        }
        break;
      }
    }
  }
}

async::Task<packages::DocumentReference> FakeBackend::add(std::string collection,
                                                          std::vector<FieldWrite> writes) {
  // The collection name only labels the returned reference; every record goes into the same list
  // that queries read.
  co_await gate(Call::Add);
  packages::FieldMap fields;
  apply(fields, writes);
  std::string id = "family-" + std::to_string(nextId_++);
  records_.push_back({id, std::move(fields)});
  publishRecords();
  co_return packages::DocumentReference(collection, id);
}

async::Task<> FakeBackend::update(packages::DocumentReference document,
                                  std::vector<FieldWrite> writes) {
  co_await gate(Call::Update);
  for (FakeRecord& r : records_) {
    if (r.id == document.id()) {
      // As the service's rules do: a family's stored "members", when present, must be an
      // array (a null one included) before anyone joins it.
      auto members = r.fields.find("members");
      // This check comes before any write is applied, so a rejected update changes nothing; a
      // missing "members" passes it.
      if (members != r.fields.end() && members->second.kind() != codec::Kind::List) {
        throw packages::BackendException("database", "permission-denied",
                                         "the family's \"members\" is not an array");
      }
      apply(r.fields, writes);
      // Only a record that was found and changed is sent to the live queries.
      publishRecords();
      co_return;
    }
  }
  throw packages::BackendException("database", "not-found", "no such record");
}

async::Task<packages::HttpGetResponse> FakeBackend::httpGet(std::string url,
                                                           size_t maxBodyBytes) {
  // Every request's URL is recorded before gate, held and failed ones included.
  requestedUrls.push_back(url);
  co_await gate(Call::HttpGet);
  // No response set acts as an unreachable server.
  if (!versionResponse) throw std::runtime_error("the server cannot be reached");
  // Over the caller's bound the call fails, the same way a too-long body of the real service fails
  // the check.
  if (versionResponse->bodyBytes.size() > maxBodyBytes) {
    throw std::runtime_error("the response body is too long");
  }
  co_return *versionResponse;
}

async::Task<std::string> FakeVersionReader::readInstalledVersion() {
  // No version set makes the read throw, which ends the update check before its request.
  if (!version_) throw std::runtime_error("the executable has no version resource");
  co_return *version_;
}

async::Task<bool> FakeLinkLauncher::canLaunch(std::string url) {
  log_->checked.push_back(url);
  // Answers with the log's canOpen, so a test decides whether the link is opened.
  co_return log_->canOpen;
}

async::Task<bool> FakeLinkLauncher::launchExternal(std::string url) {
  // Each opened link is logged, and the fake always reports success.
  log_->opened.push_back(url);
  co_return true;
}

}  // namespace tovela::app::testing
