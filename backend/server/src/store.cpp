/*
 * Keeps projects, accounts, sessions and documents in one SQLite database, and every document
 * query must go through a field index table. Reads borrow a connection from a pool guarded by
 * readMutex_. Writes are queued as jobs, and the writer thread runs each batch of jobs as one
 * transaction, with one savepoint per job. After each commit, commitSeq_ advances, the document
 * cache takes in the batch and the change listener is called. A separate connection on its own
 * thread copies the log into the database, pausing the writer through writerPaused_ and
 * writerBusy_ once the log reaches walLimitBytes_.
 */
#include "store.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "api_error.h"
#include "log.h"

namespace tovela::backend {

using nlohmann::json;

namespace {

// Most jobs the writer runs in one transaction; later jobs wait in the queue for the next batch.
constexpr size_t kMaxBatch = 512;
// Recently written documents kept for updates: at most this many, of this many bytes.
constexpr size_t kDocCacheEntries = 20000;
// 32 MiB; past either bound the whole cache is dropped after a commit, not trimmed.
constexpr size_t kDocCacheBytes = 32u << 20;

// Runs on every open. field_index has no rowid and its key covers every column, so a lookup on
// scope, field, kind and value is a range scan of the key. commit_seq gets its single row only
// while the table is empty.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS projects(
  id TEXT PRIMARY KEY,
  api_key_hash TEXT NOT NULL,
  created_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS accounts(
  project TEXT NOT NULL,
  uid TEXT NOT NULL,
  email TEXT NOT NULL,
  password_hash TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  PRIMARY KEY(project, uid),
  UNIQUE(project, email));
CREATE TABLE IF NOT EXISTS sessions(
  token_hash TEXT PRIMARY KEY,
  project TEXT NOT NULL,
  uid TEXT NOT NULL,
  expires_at INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS sessions_by_account ON sessions(project, uid);
CREATE TABLE IF NOT EXISTS documents(
  scope TEXT NOT NULL,
  id TEXT NOT NULL,
  fields TEXT NOT NULL,
  ct_s INTEGER NOT NULL, ct_n INTEGER NOT NULL,
  ut_s INTEGER NOT NULL, ut_n INTEGER NOT NULL,
  UNIQUE(scope, id));
CREATE TABLE IF NOT EXISTS field_index(
  scope TEXT NOT NULL,
  field TEXT NOT NULL,
  kind INTEGER NOT NULL,
  value BLOB NOT NULL,
  doc TEXT NOT NULL,
  PRIMARY KEY(scope, field, kind, value, doc)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS commit_seq(seq INTEGER NOT NULL);
INSERT INTO commit_seq SELECT 0 WHERE NOT EXISTS (SELECT 1 FROM commit_seq);
)sql";

// Yields candidates only; runQuery still checks every filter on each row. Its column order is the
// one readDocRow reads.
constexpr const char* kSelectByIndex =
    "SELECT d.id, d.fields, d.ct_s, d.ct_n, d.ut_s, d.ut_n FROM field_index f "
    "JOIN documents d ON d.scope = f.scope AND d.id = f.doc "
    "WHERE f.scope = ?1 AND f.field = ?2 AND f.kind = ?3 AND f.value = ?4";
constexpr const char* kSelectOne =
    "SELECT id, fields, ct_s, ct_n, ut_s, ut_n FROM documents WHERE scope = ?1 AND id = ?2";

// Expects the column order of kSelectByIndex and kSelectOne; nanos are narrowed to 32 bits as
// Timestamp holds them.
DocPtr readDocRow(Statement& st) {
  Document doc;
  doc.id = st.columnText(0);
  doc.fields = decodeFields(json::parse(st.columnText(1)), "stored document");
  doc.createTime = {st.columnInt(2), static_cast<int32_t>(st.columnInt(3))};
  doc.updateTime = {st.columnInt(4), static_cast<int32_t>(st.columnInt(5))};
  return makeStoredDoc(std::move(doc));
}

bool isConstraintViolation(const SqliteError& e) {
  // The low byte of an extended SQLite result code is the primary code, so every kind of
  // constraint failure matches.
  return (e.code() & 0xff) == SQLITE_CONSTRAINT;
}

// A read transaction on a connection, so that several statements see one state.
class ReadTxn {
 public:
  // A plain BEGIN is deferred: the snapshot is taken by the first read, and all later reads on the
  // connection see it until COMMIT.
  explicit ReadTxn(Connection& c) : c_(c) { c_.exec("BEGIN"); }
  ~ReadTxn() {
    try {
      // A destructor must not throw, so a failed COMMIT is dropped.
      c_.exec("COMMIT");
    } catch (...) {
    }
  }
  ReadTxn(const ReadTxn&) = delete;
  ReadTxn& operator=(const ReadTxn&) = delete;

 private:
  Connection& c_;
};

}  // namespace

DocPtr makeStoredDoc(Document doc) {
  auto stored = std::make_shared<StoredDoc>();
  // The wire form is rendered once here, so each reader of the result reuses the same text.
  stored->json = encodeDocument(doc).dump();
  stored->doc = std::move(doc);
  return stored;
}

// The same text as makeStoredDoc, from the fields' JSON text that is at hand anyway.
DocPtr makeStoredDoc(Document doc, const std::string& fieldsJson) {
  auto stored = std::make_shared<StoredDoc>();
  std::string& s = stored->json;
  // The extra room covers the two timestamps, the escaped id and the key names.
  s.reserve(fieldsJson.size() + 160);
  s += "{\"createTime\":\"" + codec::formatTimestampText(doc.createTime) + "\",\"fields\":";
  s += fieldsJson;
  // Dumping the id through json escapes quotes and control characters in it.
  s += ",\"id\":" + json(doc.id).dump() + ",\"updateTime\":\"" +
       codec::formatTimestampText(doc.updateTime) + "\"}";
  stored->doc = std::move(doc);
  return stored;
}

ApiError resultTooLarge() {
  return ApiError(ErrorCode::ResourceExhausted,
                  "the documents that the query matches hold more than " +
                      std::to_string(kMaxResultBytes >> 20) + " MiB; ask for fewer");
}

size_t resultBytes(const std::vector<DocPtr>& docs) {
  size_t bytes = 0;
  for (const DocPtr& d : docs) bytes += d->json.size();
  return bytes;
}

std::string docCacheKey(const std::string& scope, const std::string& id) {
  // Scope and id are joined with a control character, so that different pairs are unlikely to make
  // the same key.
  return scope + '\x1f' + id;
}

bool isIndexable(const Value& v) {
  return v.kind() != Kind::List && v.kind() != Kind::Map &&
         (v.kind() != Kind::String || v.asString().size() <= kMaxIndexedText);
}

// Only the first indexable filter in the query's order is used, even if a later one would be more
// selective.
const Filter* indexedFilter(const Query& query) {
  for (const Filter& f : query.filters)
    if (isIndexable(f.value)) return &f;
  return nullptr;
}

std::vector<IndexEntry> indexEntriesOf(const Map& fields) {
  std::vector<IndexEntry> out;
  for (const auto& [name, value] : fields) {
    // A list itself is never indexable, so it gets only ElementOf entries below.
    if (isIndexable(value)) out.push_back({name, IndexKind::ValueOf, canonicalKey(value)});
    if (value.kind() == Kind::List) {
      std::set<std::string> seen;
      for (const Value& e : value.asList()) {
        if (!isIndexable(e)) continue;
        std::string key = canonicalKey(e);
        // Duplicates are skipped, so an element that appears twice maps to one row under
        // field_index's primary key. For example, tags ["a","b","a"] give two ElementOf entries.
        if (seen.insert(key).second) out.push_back({name, IndexKind::ElementOf, std::move(key)});
      }
    }
  }
  // putDocument's std::set_difference needs both entry lists in IndexEntry's order.
  std::sort(out.begin(), out.end());
  return out;
}

class Store::ReadLease {
 public:
  ReadLease(Store& store, std::unique_ptr<Connection> c) : store_(store), conn_(std::move(c)) {}
  ReadLease(ReadLease&&) = default;
  ~ReadLease() {
    // A moved-from lease holds no connection and returns nothing to the pool.
    if (!conn_) return;
    {
      std::lock_guard lock(store_.readMutex_);
      store_.readers_.push_back(std::move(conn_));
    }
    // One returned connection can serve only one waiter.
    store_.readAvailable_.notify_one();
  }
  Connection& operator*() { return *conn_; }

 private:
  Store& store_;
  std::unique_ptr<Connection> conn_;
};

Store::Store(const std::string& dataDir, int readConnections, uintmax_t walLimitBytes)
    : folder_(dataDir), path_(folder_.file("tovela.db")), walLimitBytes_(walLimitBytes) {
  try {
    // The threads start only after open succeeds, so a failed open leaves none to join.
    open(readConnections);
  } catch (const std::exception& e) {
    throw std::runtime_error("cannot use the database " + path_ + ": " + e.what());
  }
  writerThread_ = std::thread([this] { writerLoop(); });
  checkpointThread_ = std::thread([this] { checkpointLoop(); });
}

void Store::open(int readConnections) {
  // SQLite gives its -wal and -shm files the database file's permissions.
  createPrivateFile(path_);
  // The writer connection is made before the readers, so that the database file and its WAL mode
  // exist when they open.
  writer_ = std::make_unique<Connection>(path_, Connection::Mode::ReadWrite);
  writer_->exec("PRAGMA journal_mode=WAL");
  writer_->exec("PRAGMA synchronous=FULL");
  // Room for the indexes in memory: page reads through system calls dominate otherwise.
  writer_->exec("PRAGMA cache_size=-65536");
  // The hook replaces SQLite's own checkpoints after commits, which the writer would wait for.
  sqlite3_wal_hook(
      writer_->handle(),
      [](void* store, sqlite3*, const char*, int frames) {
        // Called on the writer thread after each commit; writerLoop reads the count to decide
        // whether to wake the checkpoint thread early.
        static_cast<Store*>(store)->walFrames_ = frames;
        return SQLITE_OK;
      },
      this);
  const std::string limit = std::to_string(walLimitBytes_);
  writer_->exec(("PRAGMA journal_size_limit=" + limit).c_str());
  {
    auto st = writer_->prepare("PRAGMA page_size");
    st.step();
    // With 4096-byte pages a frame is 4120 bytes, so the default 16 MiB limit is reached at 4073
    // frames.
    walFrameBytes_ = 24 + static_cast<uintmax_t>(st.columnInt(0));  // a frame's header and page
  }
  for (int i = 0; i < readConnections; ++i) {
    auto c = std::make_unique<Connection>(path_, Connection::Mode::ReadWrite);
    // Readers only query, and the writer alone holds the large page cache.
    c->exec("PRAGMA query_only=1");
    c->exec("PRAGMA cache_size=-2048");
    readers_.push_back(std::move(c));
  }
  // A damaged database would otherwise serve until a request reads the damaged part;
  // it is checked before the schema writes to it.
  if (const std::string problems = integrityCheck(); problems != "ok")
    throw std::runtime_error("it fails SQLite's integrity check: " +
                             problems.substr(0, problems.find('\n')));
  // The schema runs after the integrity check, so a damaged file is refused before anything writes
  // to it.
  writer_->exec(kSchema);
  {
    auto st = writer_->prepare("SELECT seq FROM commit_seq");
    st.step();
    // Read after kSchema, which makes sure the row exists; numbering goes on from the stored
    // value.
    commitSeq_ = static_cast<uint64_t>(st.columnInt(0));
  }
  checkpointer_ = std::make_unique<Connection>(path_, Connection::Mode::ReadWrite);
  checkpointer_->exec("PRAGMA synchronous=FULL");
  // How long a restart waits for readers to leave the log, with the writer paused.
  sqlite3_busy_timeout(checkpointer_->handle(), 250);
}

void Store::checkpointLoop() {
  std::unique_lock lock(checkpointMutex_);
  while (!checkpointStop_) {
    // Wakes every 200 ms, or earlier when writerLoop sees the log at its limit. checkpointStop_ is
    // checked under the lock after each wake.
    checkpointWake_.wait_for(lock, std::chrono::milliseconds(200));
    // The lock is released during the checkpoint, so the destructor can set checkpointStop_
    // without waiting for it.
    lock.unlock();
    int frames = 0;
    sqlite3_wal_checkpoint_v2(checkpointer_->handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, &frames,
                              nullptr);
    // frames is the log's size in frames after the passive run. When it reaches the limit, the log
    // is restarted even though some of it was copied.
    if (frames > 0 && static_cast<uintmax_t>(frames) * walFrameBytes_ >= walLimitBytes_)
      restartLog();
    lock.lock();
  }
}

// Under steady writes a passive checkpoint never finds the log wholly copied, so the
// log would only grow. The writer waits while the frames since the last passive run
// are copied and readers leave the log; a failed restart is tried again next time.
void Store::restartLog() {
  {
    std::unique_lock lock(queueMutex_);
    writerPaused_ = true;
    // writerLoop waits while writerPaused_ is set, so once writerBusy_ is false no batch is
    // running and none can start.
    writerIdle_.wait(lock, [&] { return !writerBusy_; });
  }
  const int rc = sqlite3_wal_checkpoint_v2(checkpointer_->handle(), nullptr,
                                           SQLITE_CHECKPOINT_RESTART, nullptr, nullptr);
  {
    std::lock_guard lock(queueMutex_);
    writerPaused_ = false;
  }
  queueReady_.notify_one();
  // SQLITE_BUSY means readers stayed in the log beyond the 250 ms busy timeout; that case is not
  // logged.
  if (rc != SQLITE_OK && rc != SQLITE_BUSY)
    logMessage(std::string("checkpoint failed: ") + sqlite3_errstr(rc));
}

Store::~Store() {
  {
    std::lock_guard lock(queueMutex_);
    // write() refuses new jobs from here on, and writerLoop returns only once the queue is empty,
    // so queued writes are still committed.
    stopping_ = true;
  }
  queueReady_.notify_all();
  // The writer is joined before the checkpoint thread stops, so a restartLog in progress can still
  // clear writerPaused_ and let the writer finish.
  if (writerThread_.joinable()) writerThread_.join();
  {
    std::lock_guard lock(checkpointMutex_);
    checkpointStop_ = true;
  }
  checkpointWake_.notify_all();
  if (checkpointThread_.joinable()) checkpointThread_.join();
  // With both threads gone, the writer connection copies the whole log and empties the file.
  sqlite3_wal_checkpoint_v2(writer_->handle(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr,
                            nullptr);
}

Store::ReadLease Store::lease() {
  std::unique_lock lock(readMutex_);
  // Blocks until a lease elsewhere ends and returns its connection.
  readAvailable_.wait(lock, [&] { return !readers_.empty(); });
  auto c = std::move(readers_.back());
  readers_.pop_back();
  return ReadLease(*this, std::move(c));
}

bool Store::addProject(const std::string& id, const std::string& apiKeyHash) {
  bool added = true;
  // Runs on the writer thread through the writer connection directly, not through WriteTxn.
  write([&](WriteTxn&) {
    auto st = writer_->prepare(
        "INSERT OR IGNORE INTO projects(id, api_key_hash, created_at) VALUES(?1, ?2, ?3)");
    st.bind(1, id).bind(2, apiKeyHash).bind(3, timestampNow().seconds).run();
    // INSERT OR IGNORE changes no row when the id exists, so a taken id gives false.
    added = sqlite3_changes(writer_->handle()) == 1;
  });
  return added;
}

std::optional<std::string> Store::projectKeyHash(const std::string& id) {
  auto c = lease();
  // The statement is declared after the lease, so it is finalized before the connection goes back
  // to the pool.
  auto st = (*c).prepare("SELECT api_key_hash FROM projects WHERE id = ?1");
  st.bind(1, id);
  if (!st.step()) return std::nullopt;
  return st.columnText(0);
}

std::optional<AccountRow> Store::findAccountByEmail(const std::string& project,
                                                    const std::string& email) {
  auto c = lease();
  auto st = (*c).prepare(
      "SELECT uid, email, password_hash FROM accounts WHERE project = ?1 AND email = ?2");
  st.bind(1, project).bind(2, email);
  if (!st.step()) return std::nullopt;
  return AccountRow{st.columnText(0), st.columnText(1), st.columnText(2)};
}

std::optional<SessionRow> Store::findSession(const std::string& project,
                                             const std::string& tokenHash) {
  auto c = lease();
  // The join drops a session whose account row is gone. Expiry is not checked here; expires_at
  // goes to the caller.
  auto st = (*c).prepare(
      "SELECT s.uid, a.email, s.expires_at FROM sessions s JOIN accounts a "
      "ON a.project = s.project AND a.uid = s.uid WHERE s.token_hash = ?1 AND s.project = ?2");
  st.bind(1, tokenHash).bind(2, project);
  if (!st.step()) return std::nullopt;
  return SessionRow{st.columnText(0), st.columnText(1), st.columnInt(2)};
}

std::vector<DocPtr> Store::runQuery(const std::string& scope, const Query& query,
                                    uint64_t* asOfSeq) {
  // The index answers one filter and all are checked on its candidates. Without one
  // the whole collection would be read, so such a query is refused.
  const Filter* indexed = indexedFilter(query);
  if (!indexed)
    invalidArgument("a query needs a filter on a value the index holds (text of at most " +
                    std::to_string(kMaxIndexedText) + " bytes, or no text)");
  std::vector<DocPtr> docs;
  {
    auto c = lease();
    // The commit's number and the documents come from one read transaction.
    std::optional<ReadTxn> txn;
    // Only with asOfSeq is an explicit transaction needed. Without it, the single SELECT is its
    // own snapshot.
    if (asOfSeq) {
      txn.emplace(*c);
      auto st = (*c).prepare("SELECT seq FROM commit_seq");
      st.step();
      *asOfSeq = static_cast<uint64_t>(st.columnInt(0));
    }
    const Filter& f = *indexed;
    auto st = (*c).prepare(kSelectByIndex);
    st.bind(1, scope).bind(2, f.field);
    // An Equal filter looks up the field's own value; any other operator looks up elements of an
    // array field.
    st.bind(3, static_cast<int64_t>(f.op == FilterOp::Equal ? IndexKind::ValueOf
                                                            : IndexKind::ElementOf));
    st.bindBlob(4, f.valueKey);
    size_t bytes = 0;
    while (st.step()) {
      DocPtr d = readDocRow(st);
      if (!matchesQuery(query, d->doc.fields)) continue;
      bytes += d->json.size();
      // The bytes count before sorting and the limit. For example, 300 matches of 4 KiB each are
      // 1,228,800 bytes, over 1 MiB, so the query fails even with limit 10.
      if (bytes > kMaxResultBytes) throw resultTooLarge();
      docs.push_back(std::move(d));
    }
  }
  // The block has ended, so the connection is back in the pool before the sort.
  std::sort(docs.begin(), docs.end(),
            [&](const DocPtr& a, const DocPtr& b) { return sortsBefore(query, a->doc, b->doc); });
  if (docs.size() > static_cast<size_t>(query.limit)) docs.resize(query.limit);
  return docs;
}

std::string Store::integrityCheck() {
  auto c = lease();
  try {
    auto st = (*c).prepare("PRAGMA integrity_check");
    std::string result;
    while (st.step()) result += (result.empty() ? "" : "\n") + st.columnText(0);
    return result;
  } catch (const SqliteError& e) {
    return e.what();  // a page too damaged to check
  }
}

void Store::write(std::function<void(WriteTxn&)> work) {
  auto job = std::make_unique<Job>();
  job->work = std::move(work);
  auto done = job->done.get_future();
  {
    std::lock_guard lock(queueMutex_);
    // Checked under queueMutex_, the lock writerLoop drains under, so no job can be queued after
    // the writer's last look at an empty queue.
    if (stopping_) throw ApiError(ErrorCode::Unavailable, "the service is stopping");
    queue_.push_back(std::move(job));
  }
  queueReady_.notify_one();
  // Blocks until the batch holding the job has committed or failed, and rethrows the job's
  // exception.
  done.get();
}

void Store::setChangeListener(std::function<void(uint64_t, std::vector<DocChange>)> listener) {
  std::lock_guard lock(listenerMutex_);
  listener_ = std::move(listener);
}

void Store::writerLoop() {
  for (;;) {
    std::vector<std::unique_ptr<Job>> batch;
    {
      std::unique_lock lock(queueMutex_);
      // A pause by restartLog holds off new batches even when stopping.
      queueReady_.wait(lock, [&] { return !writerPaused_ && (stopping_ || !queue_.empty()); });
      if (queue_.empty()) return;  // stopping, nothing left
      while (!queue_.empty() && batch.size() < kMaxBatch) {
        batch.push_back(std::move(queue_.front()));
        queue_.pop_front();
      }
      // Set under the same lock as the wait above, so restartLog cannot miss a batch that has
      // begun.
      writerBusy_ = true;
    }
    bool committed = false;
    try {
      // IMMEDIATE takes the write lock up front, so the batch cannot fail partway through for lack
      // of it.
      writer_->exec("BEGIN IMMEDIATE");
      WriteTxn::DocCache batchDocs;
      for (auto& job : batch) {
        Timestamp now = timestampNow();
        if (now <= lastNow_)
          now = lastNow_.nanos < 999'999'999 ? Timestamp{lastNow_.seconds, lastNow_.nanos + 1}
                                             : Timestamp{lastNow_.seconds + 1, 0};
        lastNow_ = now;
        writer_->exec("SAVEPOINT job");
        WriteTxn txn(*writer_, now, docCache_, batchDocs);
        try {
          job->work(txn);
          writer_->exec("RELEASE job");
          job->changes = txn.takeChanges();
          // Only a job that released its savepoint adds to batchDocs, so later jobs never load a
          // failed job's documents.
          for (const DocChange& c : job->changes) batchDocs[docCacheKey(c.scope, c.id)] = c.after;
        } catch (...) {
          job->error = std::current_exception();
          writer_->exec("ROLLBACK TO job");
          writer_->exec("RELEASE job");
        }
      }
      // The number is written in the same transaction as the documents, so a reader sees both or
      // neither.
      writer_->prepare("UPDATE commit_seq SET seq = ?1")
          .bind(1, static_cast<int64_t>(commitSeq_ + 1))
          .run();
      writer_->exec("COMMIT");
      committed = true;
      ++commitSeq_;
      // Merged only after COMMIT. The byte count drops the size of any entry it replaces.
      for (auto& [key, doc] : batchDocs) {
        DocPtr& cached = docCache_[key];
        if (cached) docCacheBytes_ -= cached->json.size();
        cached = doc;
        docCacheBytes_ += doc->json.size();
      }
      if (docCache_.size() > kDocCacheEntries || docCacheBytes_ > kDocCacheBytes) {
        docCache_.clear();
        docCacheBytes_ = 0;
      }
    } catch (const std::exception& e) {
      try {
        writer_->exec("ROLLBACK");
      } catch (...) {
      }
      // The cache is emptied, so later loads read the database.
      docCache_.clear();
      docCacheBytes_ = 0;
      logMessage(std::string("write batch failed: ") + e.what());
    }
    if (committed) {
      std::vector<DocChange> all;
      for (auto& job : batch)
        for (auto& c : job->changes) all.push_back(std::move(c));
      std::lock_guard lock(listenerMutex_);
      // Called before any caller is released, so a write() returns only after the listener has
      // seen its changes. A batch without document changes is not reported.
      if (listener_ && !all.empty()) listener_(commitSeq_, std::move(all));
    }
    for (auto& job : batch) {
      if (!committed) {
        // When the transaction is lost, every job fails, including those whose work succeeded.
        job->done.set_exception(std::make_exception_ptr(
            ApiError(ErrorCode::Internal, "the write could not be stored")));
      } else if (job->error) {
        job->done.set_exception(job->error);
      } else {
        job->done.set_value();
      }
    }
    {
      std::lock_guard lock(queueMutex_);
      writerBusy_ = false;
    }
    writerIdle_.notify_all();
    if (static_cast<uintmax_t>(walFrames_) * walFrameBytes_ >= walLimitBytes_)
      checkpointWake_.notify_one();
  }
}

bool WriteTxn::insertAccount(const std::string& project, const std::string& uid,
                             const std::string& email, const std::string& passwordHash) {
  try {
    db_.prepare(
           "INSERT INTO accounts(project, uid, email, password_hash, created_at) "
           "VALUES(?1, ?2, ?3, ?4, ?5)")
        .bind(1, project)
        .bind(2, uid)
        .bind(3, email)
        .bind(4, passwordHash)
        .bind(5, now_.seconds)
        .run();
  } catch (const SqliteError& e) {
    // Any constraint fails here, whether the e-mail or the uid is already taken in the project.
    if (isConstraintViolation(e)) return false;
    throw;
  }
  return true;
}

void WriteTxn::insertSession(const std::string& tokenHash, const std::string& project,
                             const std::string& uid, int64_t expiresAtSeconds) {
  db_.prepare("INSERT INTO sessions(token_hash, project, uid, expires_at) VALUES(?1, ?2, ?3, ?4)")
      .bind(1, tokenHash)
      .bind(2, project)
      .bind(3, uid)
      .bind(4, expiresAtSeconds)
      .run();
}

void WriteTxn::deleteSession(const std::string& tokenHash) {
  db_.prepare("DELETE FROM sessions WHERE token_hash = ?1").bind(1, tokenHash).run();
}

void WriteTxn::deleteExpiredSessions(const std::string& project, const std::string& uid,
                                     int64_t nowSeconds) {
  // An expiry equal to nowSeconds counts as expired.
  db_.prepare("DELETE FROM sessions WHERE project = ?1 AND uid = ?2 AND expires_at <= ?3")
      .bind(1, project)
      .bind(2, uid)
      .bind(3, nowSeconds)
      .run();
}

DocPtr WriteTxn::loadDocument(const std::string& scope, const std::string& id) {
  const std::string key = docCacheKey(scope, id);
  // Earlier jobs of this batch are newer than the committed cache, so they are searched first; a
  // document found in neither is read from the database.
  if (auto it = batch_.find(key); it != batch_.end()) return it->second;
  if (auto it = committed_.find(key); it != committed_.end()) return it->second;
  auto st = db_.prepare(kSelectOne);
  st.bind(1, scope).bind(2, id);
  if (!st.step()) return nullptr;
  return readDocRow(st);
}

bool WriteTxn::anyDocumentWith(const std::string& scope, const std::string& field,
                               const std::string& key) {
  auto st = db_.prepare(
      "SELECT 1 FROM field_index WHERE scope = ?1 AND field = ?2 AND kind = 0 AND value = ?3 "
      "LIMIT 1");
  st.bind(1, scope).bind(2, field).bindBlob(3, key);
  return st.step();
}

DocPtr WriteTxn::putDocument(const std::string& scope, Document doc, const DocPtr& before) {
  // Rendered once and used both for the row and for the stored wire form.
  const std::string fieldsJson = codec::fieldsToJson(doc.fields).dump();
  {
    // UNIQUE(scope, id) makes REPLACE overwrite an existing row of the same document.
    auto st = db_.prepare(
        "INSERT OR REPLACE INTO documents(scope, id, fields, ct_s, ct_n, ut_s, ut_n) "
        "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    st.bind(1, scope).bind(2, doc.id).bind(3, fieldsJson);
    st.bind(4, doc.createTime.seconds).bind(5, int64_t{doc.createTime.nanos});
    st.bind(6, doc.updateTime.seconds).bind(7, int64_t{doc.updateTime.nanos});
    st.run();
  }
  // Only entries that differ are touched. For example, tags going from ["a","b"] to ["b","c"]
  // delete ElementOf "a" and insert ElementOf "c". With no before, every entry is added.
  const auto oldEntries = before ? indexEntriesOf(before->doc.fields) : std::vector<IndexEntry>{};
  const auto newEntries = indexEntriesOf(doc.fields);
  std::vector<IndexEntry> removed, added;
  std::set_difference(oldEntries.begin(), oldEntries.end(), newEntries.begin(), newEntries.end(),
                      std::back_inserter(removed));
  std::set_difference(newEntries.begin(), newEntries.end(), oldEntries.begin(), oldEntries.end(),
                      std::back_inserter(added));
  for (const IndexEntry& e : removed) {
    db_.prepare(
           "DELETE FROM field_index WHERE scope = ?1 AND field = ?2 AND kind = ?3 AND value = ?4 "
           "AND doc = ?5")
        .bind(1, scope)
        .bind(2, e.field)
        .bind(3, static_cast<int64_t>(e.kind))
        .bindBlob(4, e.key)
        .bind(5, doc.id)
        .run();
  }
  for (const IndexEntry& e : added) {
    db_.prepare(
           "INSERT INTO field_index(scope, field, kind, value, doc) VALUES(?1, ?2, ?3, ?4, ?5)")
        .bind(1, scope)
        .bind(2, e.field)
        .bind(3, static_cast<int64_t>(e.kind))
        .bindBlob(4, e.key)
        .bind(5, doc.id)
        .run();
  }
  // The id is copied because doc is moved into the stored document next.
  const std::string id = doc.id;
  DocPtr after = makeStoredDoc(std::move(doc), fieldsJson);
  changes_.push_back(DocChange{scope, id, before, after});
  return after;
}

}  // namespace tovela::backend
