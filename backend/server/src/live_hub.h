// Live queries. Listeners of equal queries form one group that holds the current result
// in memory; after each commit only the groups whose filters the changed documents
// matched before or after are updated, and a group whose result changed sends one new
// full snapshot to all its listeners. A heartbeat goes to streams that were idle.
//
// A stream never delivers after its session has ended: each stream takes a slot before
// its session is checked, and a sign-out ends every slot of the session, subscribed or
// not yet; a stream whose session expires is ended at the next heartbeat tick. Slots
// are limited per session and per client address, and a group's result by
// kMaxResultBytes, so that what one person's streams hold is bounded. A group goes, with
// its result and snapshot, when its last stream ends.
//
// Threads: all group work runs on the hub's own thread, in commit order; the public
// calls may come from any thread and only queue work. Sinks must not block.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "api_error.h"
#include "store.h"
#include "value.h"

namespace tovela::backend {

using EventPtr = std::shared_ptr<const std::string>;

// The receiving end of one stream (an HTTP connection). Calls come from the hub thread.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void send(EventPtr event) = 0;
  // Sends the last event and ends the stream.
  virtual void finish(EventPtr lastEvent) = 0;
  // Called on each heartbeat tick; the sink sends `heartbeat` if it has been idle.
  virtual void tick(std::chrono::steady_clock::time_point now, const EventPtr& heartbeat) = 0;
};

class LiveHub;

// One stream's place in the hub, from before its session is checked until the stream
// has ended. Shared by the request that opens the stream and the hub's listener.
class StreamSlot {
  struct OnlyTheHub {};

 public:
  StreamSlot(OnlyTheHub, LiveHub& hub, uint64_t id, std::string sessionHash, std::string address)
      : hub_(hub), id_(id), sessionHash_(std::move(sessionHash)), address_(std::move(address)) {}
  ~StreamSlot();
  StreamSlot(const StreamSlot&) = delete;
  StreamSlot& operator=(const StreamSlot&) = delete;
  uint64_t id() const { return id_; }
  const std::string& sessionHash() const { return sessionHash_; }

 private:
  friend class LiveHub;
  LiveHub& hub_;
  const uint64_t id_;
  const std::string sessionHash_;
  const std::string address_;
  bool sessionEnded_ = false;  // under the hub's mutex
};

struct ListenSpec {
  std::string scope;
  Query query;
  std::shared_ptr<StreamSlot> slot;
  int64_t sessionExpiresAt = 0;  // seconds since 1970; the stream ends then
};

EventPtr makeErrorEvent(ErrorCode code, const std::string& message);

// The time that sessions expire by, in seconds since 1970: the system's clock, or one
// that a test moves by hand.
using SessionClock = std::function<int64_t()>;
inline int64_t systemSeconds() {
  return timestampNow().seconds;
}

// Streams open or being opened at once.
struct StreamLimits {
  size_t perSession = 10;
  size_t perAddress = 100;
};

class LiveHub {
 public:
  LiveHub(Store& store, std::chrono::milliseconds heartbeatInterval, StreamLimits limits = {},
          SessionClock sessionClock = systemSeconds);
  ~LiveHub();

  // A slot for a stream of the session from the client address; taken before the
  // session is checked. Throws ApiError(resource-exhausted) beyond the limits.
  std::shared_ptr<StreamSlot> reserveSlot(const std::string& sessionHash,
                                          const std::string& address);
  // Starts the slot's stream; returns the slot's id, which unsubscribe takes.
  uint64_t subscribe(ListenSpec spec, std::shared_ptr<EventSink> sink);
  void unsubscribe(uint64_t id);
  // Ends the streams of a session (after sign-out), also those not subscribed yet.
  void endSession(const std::string& sessionHash);
  // Ends every stream with `unavailable` and stops the hub thread.
  void shutdown();

  // Called by the store after each commit (under its commit mutex).
  void onCommit(uint64_t seq, std::vector<DocChange> changes);

  size_t listenerCount();

 private:
  friend class StreamSlot;
  struct Listener {
    std::shared_ptr<EventSink> sink;
    std::shared_ptr<StreamSlot> slot;
    int64_t sessionExpiresAt = 0;
  };
  struct Group {
    std::string key;  // scope and canonical query
    std::string scope;
    Query query;
    std::string indexKey;
    std::vector<DocPtr> results;  // in the query's order
    EventPtr snapshot;
    uint64_t asOfSeq = 0;
    std::map<uint64_t, Listener> listeners;
  };

  void post(std::function<void()> task);
  void run();
  void load(Group& g);  // reads the result afresh from the store
  void applyChanges(uint64_t seq, const std::vector<DocChange>& changes);
  bool applyTo(Group& g, const DocChange& change);  // true when a reload is needed
  void removeGroupIfEmpty(Group& g);
  // Sends every listener of the group its last event and forgets the group.
  void endGroup(Group& g, const EventPtr& last);
  // Sends each listener that `ends` picks its last event and forgets it.
  void endListeners(const std::function<bool(const Listener&)>& ends, const EventPtr& last);
  void releaseSlot(const StreamSlot& slot);
  static std::string indexKeyFor(const std::string& scope, const Query& q);

  Store& store_;
  const std::chrono::milliseconds heartbeatInterval_;
  const StreamLimits limits_;
  const SessionClock sessionClock_;
  const EventPtr heartbeat_;

  std::mutex mutex_;
  std::unordered_multimap<std::string_view, StreamSlot*> slotsOfSession_;
  std::unordered_map<std::string, size_t> slotsOfAddress_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  uint64_t nextId_ = 1;
  std::atomic<size_t> listenerCount_{0};

  // Hub thread only.
  std::unordered_map<std::string_view, std::unique_ptr<Group>> groups_;  // by Group::key
  std::unordered_map<std::string, std::vector<Group*>> byIndexKey_;
  std::unordered_map<uint64_t, Group*> groupOfListener_;
  std::thread thread_;
};

}  // namespace tovela::backend
