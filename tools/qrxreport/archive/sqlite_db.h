// A thin owner of an SQLite connection and its prepared statements, with errors told in words.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>

namespace qrxreport {

// How long an import or a listing waits for another process that holds the database's lock.
constexpr int kBusyTimeoutMs = 10000;

class SqliteDb {
 public:
  SqliteDb() = default;
  ~SqliteDb();
  SqliteDb(const SqliteDb&) = delete;
  SqliteDb& operator=(const SqliteDb&) = delete;

  // Opens `path` for reading and writing (read-only when the file allows no more); `create`
  // makes a missing file. Sets the busy timeout, turns foreign keys on, and trusts nothing that
  // the file's schema holds (defensive mode, no untrusted schema).
  bool open(const std::string& path, bool create, std::string* error);
  sqlite3* handle() const { return db_; }
  // Runs statements without parameters (BEGIN, COMMIT, the schema's DDL).
  bool exec(const std::string& sql, std::string* error);
  // The last error of the connection in words.
  std::string error_text() const;

 private:
  bool distrust_schema(std::string* error);
  sqlite3* db_ = nullptr;
};

// One prepared statement; every value reaches the SQL through a bound parameter. A statement
// that failed to prepare (a table or a column missing) binds and resets nothing, and each step
// returns the preparation's error.
class Statement {
 public:
  Statement(const SqliteDb& db, const char* sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& bind(int index, int64_t value);
  Statement& bind(int index, const std::string& value);
  Statement& bind_null(int index);
  // SQLITE_ROW, SQLITE_DONE or an error code.
  int step();
  // Steps to the end; false on an error.
  bool run();
  void reset();

  int64_t integer(int column) const;
  std::string text(int column) const;
  bool is_null(int column) const;

 private:
  sqlite3_stmt* stmt_ = nullptr;
  int prepare_status_ = SQLITE_OK;
};

// BEGIN IMMEDIATE: the write lock is taken at once (waiting up to the busy timeout), so that
// two imports never both read and then both try to write. Rolls back unless committed.
class WriteTransaction {
 public:
  explicit WriteTransaction(SqliteDb* db) : db_(db) {}
  ~WriteTransaction();
  bool begin(std::string* error);
  bool commit(std::string* error);

 private:
  SqliteDb* db_;
  bool open_ = false;
};

}  // namespace qrxreport
