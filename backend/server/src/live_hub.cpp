/*
 * Keeps live-query results current on a thread owned by the hub. Callers post tasks (subscribe,
 * unsubscribe, endSession, onCommit) to a queue that run() drains in order; between tasks it wakes
 * every quarter heartbeat interval to expire sessions and tick each sink. Listeners with the same
 * scope and canonical query share one Group holding the result, its rendered snapshot and the
 * store sequence it was read at. Groups are also indexed by their query's filter key, so a commit
 * reaches only groups whose key a changed document yields. Slot counts per session and per address
 * live under the mutex, apart from the hub thread.
 */
#include "live_hub.h"

#include <algorithm>
#include <unordered_set>

namespace tovela::backend {

namespace {

// Parts are joined by the 0x1f unit separator to keep scope, field, kind and value apart; ValueOf
// is 'v' and any other kind is 'e'.
std::string entryKey(const std::string& scope, const std::string& field, IndexKind kind,
                     const std::string& valueKey) {
  std::string k = scope;
  k += '\x1f';
  k += field;
  k += '\x1f';
  k += kind == IndexKind::ValueOf ? 'v' : 'e';
  k += '\x1f';
  k += valueKey;
  return k;
}

// 48 covers the 40 fixed bytes of the event, and each document adds its JSON plus one comma, so
// the string is not reallocated.
EventPtr renderSnapshot(const std::vector<DocPtr>& results) {
  size_t size = 48;
  for (const DocPtr& d : results) size += d->json.size() + 1;
  std::string s;
  s.reserve(size);
  s += "event: snapshot\ndata: {\"documents\":[";
  for (size_t i = 0; i < results.size(); ++i) {
    if (i) s += ',';
    s += results[i]->json;
  }
  s += "]}\n\n";
  return std::make_shared<const std::string>(std::move(s));
}

}  // namespace

// Building the message with nlohmann::json escapes its quotes and newlines, so they cannot break
// the event's single data line.
EventPtr makeErrorEvent(ErrorCode code, const std::string& message) {
  nlohmann::json body = {
      {"error", {{"code", std::string(errorCodeName(code))}, {"message", message}}}};
  return std::make_shared<const std::string>("event: error\ndata: " + body.dump() + "\n\n");
}

LiveHub::LiveHub(Store& store, std::chrono::milliseconds heartbeatInterval, StreamLimits limits,
                 SessionClock sessionClock)
    : store_(store),
      heartbeatInterval_(heartbeatInterval),
      limits_(limits),
      sessionClock_(std::move(sessionClock)),
      heartbeat_(std::make_shared<const std::string>("event: heartbeat\ndata: {}\n\n")) {
  thread_ = std::thread([this] { run(); });
}

LiveHub::~LiveHub() {
  shutdown();
}

StreamSlot::~StreamSlot() {
  // The counts are returned when the last holder releases the slot; a Listener holds it, so a
  // stream counts for as long as its listener lives.
  hub_.releaseSlot(*this);
}

std::shared_ptr<StreamSlot> LiveHub::reserveSlot(const std::string& sessionHash,
                                                 const std::string& address) {
  std::lock_guard lock(mutex_);
  // The check runs before counting, so with perSession 3 a fourth slot is refused; the per-address
  // limit works the same way.
  if (slotsOfSession_.count(sessionHash) >= limits_.perSession)
    throw ApiError(ErrorCode::ResourceExhausted, "this session has " +
                                                     std::to_string(limits_.perSession) +
                                                     " live queries open; end one first");
  auto counted = slotsOfAddress_.find(address);
  if (counted != slotsOfAddress_.end() && counted->second >= limits_.perAddress)
    throw ApiError(ErrorCode::ResourceExhausted, "this address has " +
                                                     std::to_string(limits_.perAddress) +
                                                     " live queries open; end one first");
  // The slot's id later names the listener in subscribe and unsubscribe.
  auto slot = std::make_shared<StreamSlot>(StreamSlot::OnlyTheHub{}, *this, nextId_++, sessionHash,
                                           address);
  slotsOfSession_.emplace(slot->sessionHash(), slot.get());
  ++slotsOfAddress_[slot->address_];
  return slot;
}

void LiveHub::releaseSlot(const StreamSlot& slot) {
  std::lock_guard lock(mutex_);
  auto counted = slotsOfAddress_.find(slot.address_);
  // An address is erased at zero, so the map holds only addresses with open slots.
  if (--counted->second == 0) slotsOfAddress_.erase(counted);
  auto [first, last] = slotsOfSession_.equal_range(slot.sessionHash());
  // A session may hold several slots, so its entry is found by pointer.
  for (auto it = first; it != last; ++it) {
    if (it->second == &slot) {
      slotsOfSession_.erase(it);
      return;
    }
  }
}

std::string LiveHub::indexKeyFor(const std::string& scope, const Query& q) {
  const Filter& f = *indexedFilter(q);  // load() refuses a query without one
  return entryKey(scope, f.field,
                  f.op == FilterOp::Equal ? IndexKind::ValueOf : IndexKind::ElementOf, f.valueKey);
}

void LiveHub::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    // Once stopping, new tasks are dropped.
    if (stopping_) return;
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
}

uint64_t LiveHub::subscribe(ListenSpec spec, std::shared_ptr<EventSink> sink) {
  // The id is returned at once; since tasks run in order, an unsubscribe posted afterwards runs
  // after this task.
  const uint64_t id = spec.slot->id();
  post([this, id, spec = std::move(spec), sink = std::move(sink)]() mutable {
    bool signedOut;
    {
      std::lock_guard lock(mutex_);
      // Read under the mutex because endSession sets it from other threads.
      signedOut = spec.slot->sessionEnded_;
    }
    if (signedOut) {
      sink->finish(makeErrorEvent(ErrorCode::Unauthenticated, "the session was signed out"));
      return;
    }
    // Compared on the session clock, and an expiry equal to now already counts as expired.
    if (spec.sessionExpiresAt <= sessionClock_()) {
      sink->finish(makeErrorEvent(ErrorCode::Unauthenticated, "the session has expired"));
      return;
    }
    // Scope and canonical query joined by 0x1e, so queries written differently but equal in
    // canonical form share one group.
    const std::string key = spec.scope + '\x1e' + spec.query.canonical();
    auto it = groups_.find(key);
    if (it == groups_.end()) {
      auto g = std::make_unique<Group>();
      g->key = key;
      g->scope = spec.scope;
      g->query = std::move(spec.query);
      try {
        // A group that fails to load is never registered, and its would-be listener gets the error
        // as its last event.
        load(*g);
      } catch (const ApiError& e) {
        sink->finish(makeErrorEvent(e.code(), e.what()));
        return;
      } catch (const std::exception&) {
        sink->finish(makeErrorEvent(ErrorCode::Internal, "the query could not be read"));
        return;
      }
      g->indexKey = indexKeyFor(g->scope, g->query);
      byIndexKey_[g->indexKey].push_back(g.get());
      // The map's key is a view into g->key, which stays put because the Group is held by
      // unique_ptr.
      const std::string_view view = g->key;
      it = groups_.emplace(view, std::move(g)).first;
    }
    Group& g = *it->second;
    g.listeners.emplace(id, Listener{sink, std::move(spec.slot), spec.sessionExpiresAt});
    groupOfListener_[id] = &g;
    ++listenerCount_;
    // Each new listener first gets the group's current snapshot, the same object other listeners
    // received.
    sink->send(g.snapshot);
  });
  return id;
}

void LiveHub::unsubscribe(uint64_t id) {
  post([this, id] {
    auto it = groupOfListener_.find(id);
    // The listener may already have been ended by endSession, expiry, a group error or shutdown.
    if (it == groupOfListener_.end()) return;
    Group& g = *it->second;
    groupOfListener_.erase(it);
    if (g.listeners.erase(id)) --listenerCount_;
    removeGroupIfEmpty(g);
  });
}

void LiveHub::endSession(const std::string& sessionHash) {
  {
    // Streams not subscribed yet see this when they are.
    std::lock_guard lock(mutex_);
    auto [first, last] = slotsOfSession_.equal_range(sessionHash);
    for (auto it = first; it != last; ++it) it->second->sessionEnded_ = true;
  }
  post([this, sessionHash] {
    // Listeners already subscribed are ended here, on the hub thread.
    endListeners([&](const Listener& l) { return l.slot->sessionHash() == sessionHash; },
                 makeErrorEvent(ErrorCode::Unauthenticated, "the session was signed out"));
  });
}

void LiveHub::endListeners(const std::function<bool(const Listener&)>& ends, const EventPtr& last) {
  // Emptied groups are removed after the walk, because removing one erases from groups_, which is
  // being iterated.
  std::vector<Group*> emptied;
  for (auto& [key, g] : groups_) {
    for (auto it = g->listeners.begin(); it != g->listeners.end();) {
      if (ends(it->second)) {
        it->second.sink->finish(last);
        groupOfListener_.erase(it->first);
        it = g->listeners.erase(it);
        --listenerCount_;
      } else {
        ++it;
      }
    }
    if (g->listeners.empty()) emptied.push_back(g.get());
  }
  for (Group* g : emptied) removeGroupIfEmpty(*g);
}

void LiveHub::endGroup(Group& g, const EventPtr& last) {
  for (auto& [id, l] : g.listeners) {
    l.sink->finish(last);
    groupOfListener_.erase(id);
    --listenerCount_;
  }
  g.listeners.clear();
  removeGroupIfEmpty(g);
}

void LiveHub::removeGroupIfEmpty(Group& g) {
  if (!g.listeners.empty()) return;
  auto& list = byIndexKey_[g.indexKey];
  std::erase(list, &g);
  if (list.empty()) byIndexKey_.erase(g.indexKey);
  // Must come last, because it destroys g.
  groups_.erase(groups_.find(g.key));  // destroys g
}

void LiveHub::shutdown() {
  // Queued behind earlier tasks so they run first; stopping_ is set only after this post, since
  // post drops tasks once it is set.
  post([this] {
    const EventPtr bye = makeErrorEvent(ErrorCode::Unavailable, "the service is stopping");
    for (auto& [key, g] : groups_)
      for (auto& [id, l] : g->listeners) l.sink->finish(bye);
    groups_.clear();
    byIndexKey_.clear();
    groupOfListener_.clear();
    listenerCount_ = 0;
  });
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
  std::deque<std::function<void()>> left;  // their slots go back while the hub is whole
  {
    std::lock_guard lock(mutex_);
    left.swap(tasks_);
  }
}

size_t LiveHub::listenerCount() {
  return listenerCount_.load();
}

void LiveHub::onCommit(uint64_t seq, std::vector<DocChange> changes) {
  // A shared vector lets the task be copied, as std::function requires.
  auto shared = std::make_shared<std::vector<DocChange>>(std::move(changes));
  post([this, seq, shared] { applyChanges(seq, *shared); });
}

void LiveHub::run() {
  // Ticks every quarter interval (3.75 s for 15 s), so a heartbeat is at most that late.
  auto nextTick = std::chrono::steady_clock::now() + heartbeatInterval_ / 4;
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      // Tasks come first; the loop returns only when stopping with none left.
      wake_.wait_until(lock, nextTick, [&] { return stopping_ || !tasks_.empty(); });
      if (!tasks_.empty()) {
        task = std::move(tasks_.front());
        tasks_.pop_front();
      } else if (stopping_) {
        return;
      }
    }
    if (task) {
      task();
      continue;
    }
    const auto now = std::chrono::steady_clock::now();
    // Guards against a wake before the tick time with no task.
    if (now >= nextTick) {
      const int64_t sessionNow = sessionClock_();
      // Expired sessions are ended before the tick, so they get no heartbeat.
      endListeners([&](const Listener& l) { return l.sessionExpiresAt <= sessionNow; },
                   makeErrorEvent(ErrorCode::Unauthenticated, "the session has expired"));
      for (auto& [key, g] : groups_)
        for (auto& [id, l] : g->listeners) l.sink->tick(now, heartbeat_);
      nextTick = now + heartbeatInterval_ / 4;
    }
  }
}

void LiveHub::load(Group& g) {
  // asOfSeq records the store sequence of this read, and applyChanges skips commits at or below
  // it.
  g.results = store_.runQuery(g.scope, g.query, &g.asOfSeq);
  g.snapshot = renderSnapshot(g.results);
}

bool LiveHub::applyTo(Group& g, const DocChange& change) {
  auto it = std::find_if(g.results.begin(), g.results.end(),
                         [&](const DocPtr& d) { return d->doc.id == change.id; });
  const bool wasIn = it != g.results.end();
  // A deletion has no after, so it can only remove a document.
  const bool nowIn = change.after && matchesQuery(g.query, change.after->doc.fields);
  if (!wasIn && !nowIn) return false;
  // Example: with limit 10 and 10 results, a member that changes may drop out or fall behind
  // documents past the limit that are not held, so true asks for a reload.
  const size_t limit = static_cast<size_t>(g.query.limit);
  if (wasIn) {
    // A full result that loses or moves a document may need one from beyond the limit.
    if (g.results.size() >= limit) return true;
    g.results.erase(it);
  }
  if (nowIn) {
    // Inserted at its sort position, keeping query order; an eleventh result under limit 10 falls
    // off the end.
    auto pos = std::lower_bound(
        g.results.begin(), g.results.end(), change.after,
        [&](const DocPtr& a, const DocPtr& b) { return sortsBefore(g.query, a->doc, b->doc); });
    g.results.insert(pos, change.after);
    if (g.results.size() > limit) g.results.pop_back();
  }
  return false;
}

void LiveHub::applyChanges(uint64_t seq, const std::vector<DocChange>& changes) {
  std::vector<Group*> touched;
  std::unordered_set<Group*> touchedSet, reload;
  for (const DocChange& c : changes) {
    std::unordered_set<Group*> candidates;
    auto collect = [&](const std::string& key) {
      auto it = byIndexKey_.find(key);
      if (it == byIndexKey_.end()) return;
      for (Group* g : it->second)
        if (g->asOfSeq < seq) candidates.insert(g);
    };
    // Both versions are looked up, so a group is found when a document leaves it as well as when
    // it enters it.
    for (const DocPtr& d : {c.before, c.after}) {
      if (!d) continue;
      for (const IndexEntry& e : indexEntriesOf(d->doc.fields))
        collect(entryKey(c.scope, e.field, e.kind, e.key));
    }
    for (Group* g : candidates) {
      // Once a group is marked for reload, later changes are not applied, since the reload reads
      // them all.
      if (reload.count(g)) continue;
      if (touchedSet.insert(g).second) touched.push_back(g);
      if (applyTo(*g, c)) reload.insert(g);
    }
  }
  for (Group* g : touched) {
    // Kept for comparison, so a change that leaves the result as it was sends nothing.
    const EventPtr previous = g->snapshot;
    if (reload.count(g)) {
      try {
        load(*g);
      } catch (const ApiError& e) {
        endGroup(*g, makeErrorEvent(e.code(), e.what()));
        continue;
      } catch (const std::exception&) {
        // If the reload fails any other way, the group keeps its listeners and sends nothing this
        // time.
        continue;
      }
    } else if (resultBytes(g->results) > kMaxResultBytes) {
      endGroup(*g, makeErrorEvent(ErrorCode::ResourceExhausted, resultTooLarge().what()));
      continue;
    } else {
      g->snapshot = renderSnapshot(g->results);
    }
    if (previous && *previous == *g->snapshot) {
      // Equal text keeps the previous pointer, and listeners are not sent it again.
      g->snapshot = previous;
      continue;
    }
    for (auto& [id, l] : g->listeners) l.sink->send(g->snapshot);
  }
}

}  // namespace tovela::backend
