// Live queries. Listeners of equal queries form one group that holds the current result
// in memory; after each commit only the groups whose filters the changed documents
// matched before or after are updated, and a group whose result changed sends one new
// full snapshot to all its listeners. A heartbeat goes to streams that were idle.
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

struct ListenSpec {
  std::string scope;
  Query query;
  std::string sessionHash;  // the session that opened the stream
};

EventPtr makeErrorEvent(ErrorCode code, const std::string& message);

class LiveHub {
 public:
  LiveHub(Store& store, std::chrono::milliseconds heartbeatInterval);
  ~LiveHub();

  uint64_t subscribe(ListenSpec spec, std::shared_ptr<EventSink> sink);
  void unsubscribe(uint64_t id);
  // Ends the streams that a session opened (after sign-out).
  void endSession(const std::string& sessionHash);
  // Ends every stream with `unavailable` and stops the hub thread.
  void shutdown();

  // Called by the store after each commit (under its commit mutex).
  void onCommit(uint64_t seq, std::vector<DocChange> changes);

  size_t listenerCount();

 private:
  struct Listener {
    std::shared_ptr<EventSink> sink;
    std::string sessionHash;
  };
  struct Group {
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
  void removeGroupIfEmpty(const std::string& key);
  static std::string indexKeyFor(const std::string& scope, const Query& q);

  Store& store_;
  const std::chrono::milliseconds heartbeatInterval_;
  const EventPtr heartbeat_;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  uint64_t nextId_ = 1;
  std::atomic<size_t> listenerCount_{0};

  // Hub thread only.
  std::unordered_map<std::string, std::unique_ptr<Group>> groups_;  // by scope + query
  std::unordered_map<std::string, std::vector<Group*>> byIndexKey_;
  std::unordered_map<uint64_t, std::string> groupOfListener_;
  std::thread thread_;
};

}  // namespace tovela::backend
