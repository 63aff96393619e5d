/*
 * Wraps the SQLite C interface in three owning classes: a connection, a prepared statement and a
 * write transaction, each released by its destructor. Callers open the connection first, then
 * prepare, bind, step and read columns through it. Failures come back as false or a status code,
 * and error_text turns the connection's last error into a message.
 */
#include "tools/qrxreport/sqlite_db.h"

#include <cstring>

namespace qrxreport {

// sqlite3_close_v2 accepts null, and it puts off the real close while statements are still
// unfinalized.
SqliteDb::~SqliteDb() {
  sqlite3_close_v2(db_);
}

bool SqliteDb::open(const std::string& path, bool create, std::string* error) {
  const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
  // SQLite usually hands back a handle even when opening fails, and the message is read from it;
  // null means that not even the handle could be allocated.
  if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
    *error = db_ == nullptr ? "out of memory" : error_text();
    return false;
  }
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  // SQLite keeps this setting per connection, so it has to be made at each open.
  return exec("PRAGMA foreign_keys = ON", error);
}

bool SqliteDb::exec(const std::string& sql, std::string* error) {
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK) return true;
  *error = error_text();
  return false;
}

// Reads the connection's most recent error, so it must run before another call on the same
// connection replaces it.
std::string SqliteDb::error_text() const {
  const int code = sqlite3_extended_errcode(db_);
  const std::string detail = sqlite3_errmsg(db_);
  // The low byte of an extended code is its primary code: 517, SQLITE_BUSY_SNAPSHOT, gives 5,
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
      return "cannot open it" + (os_error != 0 ? ": " + std::string(std::strerror(os_error)) : "");
    }
    case SQLITE_FULL:
      return "the disk is full";
    default:
      return detail;
  }
}

// A failed prepare leaves a null statement, which step reports as SQLITE_MISUSE, so run returns
// false.
Statement::Statement(const SqliteDb& db, const char* sql) {
  if (sqlite3_prepare_v2(db.handle(), sql, -1, &stmt_, nullptr) != SQLITE_OK) stmt_ = nullptr;
}

Statement::~Statement() {
  sqlite3_finalize(stmt_);
}

Statement& Statement::bind(int index, int64_t value) {
  sqlite3_bind_int64(stmt_, index, value);
  return *this;
}

Statement& Statement::bind(int index, const std::string& value) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the string may be gone before the statement
  // is stepped.
  sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
  return *this;
}

Statement& Statement::bind_null(int index) {
  sqlite3_bind_null(stmt_, index);
  return *this;
}

int Statement::step() {
  return stmt_ == nullptr ? SQLITE_MISUSE : sqlite3_step(stmt_);
}

bool Statement::run() {
  int status = step();
  while (status == SQLITE_ROW) status = step();
  return status == SQLITE_DONE;
}

// Resetting alone keeps the old parameter values, so they are cleared too.
void Statement::reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

int64_t Statement::integer(int column) const {
  return sqlite3_column_int64(stmt_, column);
}

std::string Statement::text(int column) const {
  // The text is fetched before its length, since sqlite3_column_bytes then counts the converted
  // UTF-8 form. NULL comes back as an empty string; is_null tells them apart.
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
  // IMMEDIATE takes the write lock now, so a busy database shows up here and not halfway through
  // the writes.
  open_ = db_->exec("BEGIN IMMEDIATE", error);
  return open_;
}

bool WriteTransaction::commit(std::string* error) {
  // After a failed commit open_ stays true, and the destructor rolls back.
  if (!db_->exec("COMMIT", error)) return false;
  open_ = false;
  return true;
}

}  // namespace qrxreport
