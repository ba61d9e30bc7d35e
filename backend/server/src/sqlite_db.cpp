/*
 * Wraps a SQLite connection and its cached prepared statements. Connection::prepare hands out a
 * Statement that borrows a cached sqlite3_stmt. The Statement binds, steps and reads, and on
 * destruction resets the handle for the next prepare of the same SQL. Every failing SQLite call
 * goes through Connection::fail, which throws SqliteError with SQLite's message.
 */
#include "sqlite_db.h"

namespace tovela::backend {

Statement::~Statement() {
  // Resets the handle so the cached statement can run again; it is finalized only in ~Connection.
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

Statement& Statement::bind(int index, int64_t value) {
  if (int rc = sqlite3_bind_int64(stmt_, index, value); rc != SQLITE_OK) db_.fail(rc, "bind");
  return *this;
}

Statement& Statement::bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the view need not outlive the call.
  if (int rc = sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                                 SQLITE_TRANSIENT);
      rc != SQLITE_OK)
    db_.fail(rc, "bind");
  return *this;
}

Statement& Statement::bindBlob(int index, std::string_view bytes) {
  if (int rc = sqlite3_bind_blob(stmt_, index, bytes.data(), static_cast<int>(bytes.size()),
                                 SQLITE_TRANSIENT);
      rc != SQLITE_OK)
    db_.fail(rc, "bind");
  return *this;
}

bool Statement::step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  db_.fail(rc, "step");
}

void Statement::run() {
  while (step()) {
  }
}

std::string Statement::columnText(int i) const {
  // The column is read as a blob, so the stored bytes come back unchanged, embedded zero bytes
  // included; a NULL column gives an empty string.
  const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt_, i));
  return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt_, i))) : std::string();
}

Connection::Connection(const std::string& path, Mode mode) {
  const int flags =
      (mode == Mode::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) |
      SQLITE_OPEN_NOMUTEX;
  const int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
  if (rc != SQLITE_OK) {
    std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
    // A failed open can still leave an allocated handle, so it is closed here; sqlite3_close
    // accepts null.
    sqlite3_close(db_);
    db_ = nullptr;
    throw SqliteError(rc, "cannot open database " + path + ": " + msg);
  }
  // A locked database is retried for up to 10000 ms before a busy error is returned.
  sqlite3_busy_timeout(db_, 10000);
  sqlite3_extended_result_codes(db_, 1);
}

Connection::~Connection() {
  for (auto& [sql, stmt] : cache_) sqlite3_finalize(stmt);
  sqlite3_close(db_);
}

void Connection::exec(const char* sql) {
  char* err = nullptr;
  const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    std::string msg = err ? err : sqlite3_errstr(rc);
    sqlite3_free(err);
    throw SqliteError(rc, std::string("sqlite: ") + msg);
  }
}

Statement Connection::prepare(const char* sql) {
  // The cache is keyed by the pointer, not the text, so the same SQL at another address is
  // prepared again.
  auto it = cache_.find(sql);
  if (it == cache_.end()) {
    sqlite3_stmt* stmt = nullptr;
    if (int rc = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
        rc != SQLITE_OK)
      fail(rc, "prepare");
    it = cache_.emplace(sql, stmt).first;
  }
  return Statement(*this, it->second);
}

void Connection::fail(int rc, std::string_view what) {
  throw SqliteError(rc, std::string("sqlite ") + std::string(what) + ": " + sqlite3_errmsg(db_));
}

}  // namespace tovela::backend
