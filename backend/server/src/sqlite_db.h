// Thin RAII wrappers over SQLite: a connection that owns its prepared statements, and a
// statement handle that resets itself when the caller is done with it. A Connection
// is used by one thread at a time; errors become std::runtime_error (SqliteError).
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tovela::backend {

class SqliteError : public std::runtime_error {
 public:
  SqliteError(int code, const std::string& what) : std::runtime_error(what), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

class Connection;

// A borrowed, cached statement; resets and clears its bindings on destruction.
class Statement {
 public:
  Statement(Connection& db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  Statement& bind(int index, int64_t value);
  Statement& bind(int index, std::string_view text);
  Statement& bindBlob(int index, std::string_view bytes);
  // Returns true while a row is available; false when done. Throws on error.
  bool step();
  void run();  // step to completion, expecting no rows

  int64_t columnInt(int i) const { return sqlite3_column_int64(stmt_, i); }
  std::string columnText(int i) const;
  bool columnIsNull(int i) const { return sqlite3_column_type(stmt_, i) == SQLITE_NULL; }

 private:
  Connection& db_;
  sqlite3_stmt* stmt_;
};

class Connection {
 public:
  enum class Mode { ReadWrite, ReadOnly };
  Connection(const std::string& path, Mode mode);
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  void exec(const char* sql);
  Statement prepare(const char* sql);  // cached by the SQL text's address
  [[noreturn]] void fail(int rc, std::string_view what);
  sqlite3* handle() { return db_; }

 private:
  sqlite3* db_ = nullptr;
  std::unordered_map<const char*, sqlite3_stmt*> cache_;
};

}  // namespace tovela::backend
