/*
 * Wraps an SQLite connection, its prepared statements and its write transaction in objects that
 * release them when they go out of scope. A connection is opened first and then handed to
 * statements and transactions, which use its handle and don't own it. Failures travel as false or
 * as a status code, and error_text() turns the connection's last error into words. A statement's
 * preparation error is kept and comes out at step(), so callers check one place.
 */
#include "tools/qrxreport/archive/sqlite_db.h"

#include <cerrno>
#include <cstring>

#include "tools/qrxreport/archive/sqlite_checked_open.h"

namespace qrxreport {

SqliteDb::~SqliteDb() {
  // sqlite3_close_v2 takes null, and it puts off the real close while a statement is still
  // unfinalized.
  sqlite3_close_v2(db_);
}

bool SqliteDb::open(const std::string& path, bool create, std::string* error) {
  // This comes before sqlite3_open_v2 because the replaced open applies just to files opened after
  // it is installed.
  if (!use_checked_sqlite_open()) {
    *error = "this SQLite does not let its files be opened only after they are looked at";
    return false;
  }
  const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
  // SQLite usually sets db_ even when opening fails, so the error can be read from it and the
  // destructor still closes it. Null means that the handle itself could not be allocated.
  if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
    *error = db_ == nullptr ? "out of memory" : error_text();
    return false;
  }
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  // The schema is distrusted before the first SQL runs. Foreign keys are a setting of the
  // connection, not of the file, so each open turns them on again.
  return distrust_schema(error) && exec("PRAGMA foreign_keys = ON", error);
}

bool SqliteDb::distrust_schema(std::string* error) {
  // A database may come from anywhere: its schema must not be able to write to the file behind
  // SQLite's back, nor call functions with side effects from a trigger, a view or a default.
  if (sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr) != SQLITE_OK ||
      sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr) != SQLITE_OK) {
    *error = error_text();
    return false;
  }
  return true;
}

bool SqliteDb::exec(const std::string& sql, std::string* error) {
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK) return true;
  *error = error_text();
  return false;
}

std::string SqliteDb::error_text() const {
  const int code = sqlite3_extended_errcode(db_);
  const std::string detail = sqlite3_errmsg(db_);
  // The low byte is the primary code: SQLITE_BUSY_SNAPSHOT, 517, gives 517 & 0xFF = 5, which is
  // SQLITE_BUSY.
  switch (code & 0xFF) {
    case SQLITE_NOTADB:
      return "the file is not a database";
    case SQLITE_CORRUPT:
      return "the database is damaged (" + detail + ")";
    case SQLITE_READONLY:
      return "the database is read-only (" + detail + ")";
    case SQLITE_BUSY:
      return "another process kept the database locked for more than " +
             std::to_string(kBusyTimeoutMs / 1000) + " s";
    case SQLITE_CANTOPEN: {
      const int os_error = sqlite3_system_errno(db_);
      // The checked open sets EINVAL for a name that is neither a regular file nor a directory.
      if (os_error == EINVAL) return "cannot open it: not a regular file";
      return "cannot open it" + (os_error != 0 ? ": " + std::string(std::strerror(os_error)) : "");
    }
    case SQLITE_FULL:
      return "the disk is full";
    default:
      return detail;
  }
}

Statement::Statement(const SqliteDb& db, const char* sql) {
  prepare_status_ = sqlite3_prepare_v2(db.handle(), sql, -1, &stmt_, nullptr);
  // Blank or comment-only SQL prepares with SQLITE_OK but no statement; without this, step() would
  // return SQLITE_OK, which is no error.
  if (prepare_status_ == SQLITE_OK && stmt_ == nullptr) prepare_status_ = SQLITE_MISUSE;  // no SQL
  if (prepare_status_ != SQLITE_OK) {
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
  }
}

Statement::~Statement() {
  sqlite3_finalize(stmt_);
}

Statement& Statement::bind(int index, int64_t value) {
  if (stmt_ != nullptr) sqlite3_bind_int64(stmt_, index, value);
  return *this;
}

Statement& Statement::bind(int index, const std::string& value) {
  if (stmt_ != nullptr) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the string may be a temporary.
    sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
  }
  return *this;
}

Statement& Statement::bind_null(int index) {
  if (stmt_ != nullptr) sqlite3_bind_null(stmt_, index);
  return *this;
}

int Statement::step() {
  // A statement that did not prepare answers with the reason it did not, every time.
  return stmt_ == nullptr ? prepare_status_ : sqlite3_step(stmt_);
}

bool Statement::run() {
  int status = step();
  while (status == SQLITE_ROW) status = step();
  return status == SQLITE_DONE;
}

// The reset has to come before new values are bound, since SQLite refuses to bind while a
// statement is partway through its rows. Clearing makes every parameter NULL, so no value carries
// over from the run before.
void Statement::reset() {
  if (stmt_ == nullptr) return;
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

// NULL reads as 0 here and as "" in text(); where the difference matters, ask is_null() first.
int64_t Statement::integer(int column) const {
  return sqlite3_column_int64(stmt_, column);
}

std::string Statement::text(int column) const {
  // The text is fetched before its length because fetching may convert the value, and the length
  // must be that of the converted text.
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  return bytes == nullptr ? std::string() : std::string(bytes, sqlite3_column_bytes(stmt_, column));
}

bool Statement::is_null(int column) const {
  return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

WriteTransaction::~WriteTransaction() {
  if (open_) sqlite3_exec(db_->handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

bool WriteTransaction::begin(std::string* error) {
  open_ = db_->exec("BEGIN IMMEDIATE", error);
  return open_;
}

// When COMMIT fails, open_ stays true, so the destructor still rolls back.
bool WriteTransaction::commit(std::string* error) {
  if (!db_->exec("COMMIT", error)) return false;
  open_ = false;
  return true;
}

}  // namespace qrxreport
