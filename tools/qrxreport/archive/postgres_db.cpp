#include "tools/qrxreport/archive/postgres_db.h"

#include <cstdlib>

#include "tools/qrxreport/archive/connection_name.h"

namespace qrxreport {
namespace {

// pg_type's oid of bytea, whose text form is "\x" and hex digits.
constexpr Oid kByteaOid = 17;
constexpr int kTextFormat = 0;
constexpr int kBinaryFormat = 1;

int hex_digit(char c) {
  return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

std::string from_hex(const char* text, size_t length) {
  std::string bytes;
  // Skips the "\x" in front.
  for (size_t k = 2; k + 1 < length; k += 2) {
    bytes += static_cast<char>(hex_digit(text[k]) * 16 + hex_digit(text[k + 1]));
  }
  return bytes;
}

// libpq's messages end with a newline and may run over several lines; one line is shown.
std::string one_line(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  for (char& c : text) {
    if (c == '\n' || c == '\t') c = ' ';
  }
  return text;
}

// The server's notices (a backend's "terminating connection" before the error that tells it) are
// not printed: the error that follows is the one line qrxreport shows.
void ignore_notice(void*, const char*) {}

}  // namespace

PgParam PgParam::optional_integer(std::optional<uint64_t> value) {
  if (!value) return {};
  return integer(static_cast<int64_t>(*value));
}

PgParam PgParam::optional_text(const std::optional<std::string>& value) {
  if (!value) return {};
  return text(*value);
}

bool PgResult::is_null(int row, int column) const {
  return PQgetisnull(result_.get(), row, column) != 0;
}

std::string PgResult::text(int row, int column) const {
  const char* value = PQgetvalue(result_.get(), row, column);
  const size_t length = static_cast<size_t>(PQgetlength(result_.get(), row, column));
  if (PQftype(result_.get(), column) == kByteaOid) return from_hex(value, length);
  return std::string(value, length);
}

int64_t PgResult::integer(int row, int column) const {
  return std::strtoll(PQgetvalue(result_.get(), row, column), nullptr, 10);
}

PgConnection::~PgConnection() {
  PQfinish(conn_);
}

bool PgConnection::connect(const std::string& uri, std::string* error) {
  uri_ = uri;
  // The URI first, then what the program adds; a later keyword wins over the URI's own.
  const char* keywords[] = {"dbname", "connect_timeout", "application_name", nullptr};
  const std::string timeout = std::to_string(kConnectTimeoutSeconds);
  const char* values[] = {uri.c_str(), timeout.c_str(), "qrxreport", nullptr};
  conn_ = PQconnectdbParams(keywords, values, 1);
  if (conn_ != nullptr) PQsetNoticeProcessor(conn_, ignore_notice, nullptr);
  if (conn_ != nullptr && PQstatus(conn_) == CONNECTION_OK) {
    return exec("SET client_min_messages = warning", error);
  }
  *error = conn_ == nullptr ? "out of memory" : error_text();
  return false;
}

bool PgConnection::exec(const char* sql, std::string* error) {
  // PQexec, unlike PQexecParams, runs several statements in one string (the schema's DDL).
  PgResult result(PQexec(conn_, sql));
  const ExecStatusType status = PQresultStatus(result.get());
  if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return true;
  *error = error_text();
  return false;
}

bool PgConnection::query(const char* sql, const std::vector<PgParam>& params, PgResult* result,
                         std::string* error) {
  std::vector<const char*> values;
  std::vector<int> lengths, formats;
  for (const PgParam& p : params) {
    values.push_back(p.value ? p.value->data() : nullptr);
    lengths.push_back(p.value ? static_cast<int>(p.value->size()) : 0);
    formats.push_back(p.bytes ? kBinaryFormat : kTextFormat);
  }
  PGresult* raw = PQexecParams(conn_, sql, static_cast<int>(params.size()), nullptr, values.data(),
                               lengths.data(), formats.data(), kTextFormat);
  *result = PgResult(raw);
  const ExecStatusType status = PQresultStatus(result->get());
  if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return true;
  *error = error_text();
  return false;
}

std::string PgConnection::error_text() const {
  return without_password(one_line(PQerrorMessage(conn_)), uri_);
}

PgTransaction::~PgTransaction() {
  std::string ignored;
  if (open_) db_->exec("ROLLBACK", &ignored);
}

bool PgTransaction::begin(std::string* error) {
  open_ = db_->exec("BEGIN", error);
  return open_;
}

bool PgTransaction::commit(std::string* error) {
  open_ = false;
  return db_->exec("COMMIT", error);
}

}  // namespace qrxreport
