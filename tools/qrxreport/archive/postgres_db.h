// A thin owner of a libpq connection and its results, with errors told in words. Every value
// reaches the SQL through a parameter; text from a drive travels as bytea, byte for byte.
#pragma once

#include <libpq-fe.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qrxreport {

// How long connecting may take before libpq gives up.
constexpr int kConnectTimeoutSeconds = 10;

// One parameter of a statement: text, bytes (bytea, sent as they are) or NULL.
struct PgParam {
  std::optional<std::string> value;
  bool bytes = false;

  static PgParam text(std::string value) { return {std::move(value), false}; }
  static PgParam binary(std::string value) { return {std::move(value), true}; }
  static PgParam integer(int64_t value) { return {std::to_string(value), false}; }
  static PgParam optional_integer(std::optional<uint64_t> value);
  static PgParam optional_text(const std::optional<std::string>& value);
};

class PgResult {
 public:
  PgResult() = default;
  explicit PgResult(PGresult* result) : result_(result, PQclear) {}
  int rows() const { return result_ ? PQntuples(result_.get()) : 0; }
  bool is_null(int row, int column) const;
  // A bytea column is decoded to its bytes.
  std::string text(int row, int column) const;
  int64_t integer(int row, int column) const;
  const PGresult* get() const { return result_.get(); }

 private:
  std::shared_ptr<PGresult> result_;
};

class PgConnection {
 public:
  PgConnection() = default;
  ~PgConnection();
  PgConnection(const PgConnection&) = delete;
  PgConnection& operator=(const PgConnection&) = delete;

  // `uri` is a postgresql:// URI; an empty host, user or database comes from libpq's environment.
  bool connect(const std::string& uri, std::string* error);
  // Statements without parameters (BEGIN, COMMIT, the schema's DDL).
  bool exec(const char* sql, std::string* error);
  // One statement; `sql` names its parameters $1, $2, ...
  bool query(const char* sql, const std::vector<PgParam>& params, PgResult* result,
             std::string* error);

 private:
  std::string error_text() const;
  PGconn* conn_ = nullptr;
  std::string uri_;
};

// A transaction that rolls back unless committed.
class PgTransaction {
 public:
  explicit PgTransaction(PgConnection* db) : db_(db) {}
  ~PgTransaction();
  bool begin(std::string* error);
  bool commit(std::string* error);

 private:
  PgConnection* db_;
  bool open_ = false;
};

}  // namespace qrxreport
