// The service's durable state in one SQLite database (WAL, synchronous=FULL): projects,
// accounts, sessions and documents with their field index.
//
// Threads: reads may come from any thread (a pool of read connections). All writes go
// through write(), which hands the work to the one writer thread; it runs many callers'
// work in one transaction (each in its own savepoint, so one failure does not undo the
// others), commits, and only then returns to each caller. After each commit the change
// listener is called on the writer thread with the commit's sequence number and its
// document changes, in commit order. The number is stored with the commit, so that a
// read can tell which commits it reflects without holding up the writer.
//
// A checkpoint thread copies the log into the database beside the writer. Once the log
// holds walLimitBytes it pauses the writer between two batches, copies what is left and
// waits for readers to leave the log, so that the next commit starts it afresh; the
// file is then cut back to walLimitBytes.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "api_error.h"
#include "data_folder.h"
#include "query.h"
#include "sqlite_db.h"

namespace tovela::backend {

// A document as stored, with its wire form rendered once.
struct StoredDoc {
  Document doc;
  std::string json;
};
using DocPtr = std::shared_ptr<const StoredDoc>;
DocPtr makeStoredDoc(Document doc);

struct DocChange {
  std::string scope;  // "<project>/<collection>"
  std::string id;
  DocPtr before;  // null when added
  DocPtr after;
};

// One row of the field index: the field, whether the entry is the field's value
// (ValueOf) or one element of its array (ElementOf), and the value's canonical key.
enum class IndexKind : int { ValueOf = 0, ElementOf = 1 };
struct IndexEntry {
  std::string field;
  IndexKind kind;
  std::string key;
  auto operator<=>(const IndexEntry&) const = default;
};
// Scalars and texts up to kMaxIndexedText bytes are indexed; arrays and maps only
// through their indexable elements.
constexpr size_t kMaxIndexedText = 512;
bool isIndexable(const Value& value);
std::vector<IndexEntry> indexEntriesOf(const Map& fields);
// The filter that the index answers: the first with an indexable value, if any.
const Filter* indexedFilter(const Query& query);

struct AccountRow {
  std::string uid;
  std::string email;
  std::string passwordHash;
};

struct SessionRow {
  std::string uid;
  std::string email;
  int64_t expiresAtSeconds = 0;
};

class WriteTxn;

std::string docCacheKey(const std::string& scope, const std::string& id);

constexpr uintmax_t kWalLimitBytes = 16u << 20;

// The most that the documents matching one query may hold (their wire form, before the
// query's limit is applied); a query or live query beyond it gets resultTooLarge().
constexpr size_t kMaxResultBytes = 1u << 20;
ApiError resultTooLarge();
size_t resultBytes(const std::vector<DocPtr>& docs);

class Store {
 public:
  // Opens (or makes) the database in the data folder and locks the folder. Throws
  // std::runtime_error naming the path when the folder or the database cannot be used,
  // is in use by another Store, or fails SQLite's integrity check.
  explicit Store(const std::string& dataDir, int readConnections = 8,
                 uintmax_t walLimitBytes = kWalLimitBytes);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // Projects. addProject returns false when the id is taken.
  bool addProject(const std::string& id, const std::string& apiKeyHash);
  std::optional<std::string> projectKeyHash(const std::string& id);

  std::optional<AccountRow> findAccountByEmail(const std::string& project,
                                               const std::string& email);
  std::optional<SessionRow> findSession(const std::string& project, const std::string& tokenHash);
  // Reads through the field index only; throws ApiError(invalid-argument) for a query
  // with no filter that the index answers (indexedFilter), and resultTooLarge() once
  // the matching documents pass kMaxResultBytes. With `asOfSeq`, also gives the
  // sequence number of the last commit that the documents reflect.
  std::vector<DocPtr> runQuery(const std::string& scope, const Query& query,
                               uint64_t* asOfSeq = nullptr);

  // Runs `work` on the writer thread inside the current batch's transaction and returns
  // once the batch is committed. An exception thrown by `work` rolls back only its own
  // changes and is rethrown here.
  void write(std::function<void(WriteTxn&)> work);

  void setChangeListener(std::function<void(uint64_t, std::vector<DocChange>)> listener);

  // Integrity check of the whole database ("ok" when sound).
  std::string integrityCheck();

 private:
  struct Job {
    std::function<void(WriteTxn&)> work;
    std::promise<void> done;
    std::vector<DocChange> changes;
    std::exception_ptr error;
  };
  class ReadLease;

  ReadLease lease();
  void open(int readConnections);
  void writerLoop();

  DataFolder folder_;
  std::string path_;
  std::unique_ptr<Connection> writer_;
  std::mutex readMutex_;
  std::condition_variable readAvailable_;
  std::vector<std::unique_ptr<Connection>> readers_;

  std::mutex queueMutex_;
  std::condition_variable queueReady_;
  std::deque<std::unique_ptr<Job>> queue_;
  bool stopping_ = false;

  std::mutex listenerMutex_;
  std::function<void(uint64_t, std::vector<DocChange>)> listener_;
  // Writer thread only.
  uint64_t commitSeq_ = 0;
  Timestamp lastNow_;
  // Recently written documents, so that updates skip decoding.
  std::unordered_map<std::string, DocPtr> docCache_;
  size_t docCacheBytes_ = 0;
  std::thread writerThread_;

  // Checkpoints run beside the writer, so that commits do not wait for them.
  void checkpointLoop();
  void restartLog();
  const uintmax_t walLimitBytes_;
  uintmax_t walFrameBytes_ = 0;
  int walFrames_ = 0;          // writer thread only: frames in the log after the last commit
  bool writerPaused_ = false;  // under queueMutex_: no new batch starts
  bool writerBusy_ = false;    // under queueMutex_: a batch is running
  std::condition_variable writerIdle_;
  std::unique_ptr<Connection> checkpointer_;
  std::mutex checkpointMutex_;
  std::condition_variable checkpointWake_;
  bool checkpointStop_ = false;
  std::thread checkpointThread_;
};

// The writer's view of the open transaction; only valid inside Store::write's work.
class WriteTxn {
 public:
  // Documents as last written, keyed by scope and id: `committed` holds committed ones,
  // `batch` those written by earlier work of the open transaction.
  using DocCache = std::unordered_map<std::string, DocPtr>;
  WriteTxn(Connection& db, Timestamp now, const DocCache& committed, const DocCache& batch)
      : db_(db), now_(now), committed_(committed), batch_(batch) {}

  Timestamp now() const { return now_; }

  // Returns false when the e-mail already has an account in the project.
  bool insertAccount(const std::string& project, const std::string& uid, const std::string& email,
                     const std::string& passwordHash);
  void insertSession(const std::string& tokenHash, const std::string& project,
                     const std::string& uid, int64_t expiresAtSeconds);
  void deleteSession(const std::string& tokenHash);
  // Those of the account that expired by `nowSeconds` (seconds since 1970).
  void deleteExpiredSessions(const std::string& project, const std::string& uid,
                             int64_t nowSeconds);

  DocPtr loadDocument(const std::string& scope, const std::string& id);
  bool anyDocumentWith(const std::string& scope, const std::string& field, const std::string& key);
  // Inserts (before == null) or replaces the document and keeps its index in step.
  DocPtr putDocument(const std::string& scope, Document doc, const DocPtr& before);

  std::vector<DocChange> takeChanges() { return std::move(changes_); }

 private:
  Connection& db_;
  Timestamp now_;
  const DocCache& committed_;
  const DocCache& batch_;
  std::vector<DocChange> changes_;
};

}  // namespace tovela::backend
