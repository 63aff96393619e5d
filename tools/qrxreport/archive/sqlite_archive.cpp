#include "tools/qrxreport/archive/sqlite_archive.h"

#include "tools/qrxreport/archive/archive_schema.h"
#include "tools/qrxreport/archive/sqlite_db.h"

namespace qrxreport {
namespace {

class SqliteRow : public ArchiveRow {
 public:
  explicit SqliteRow(const Statement& statement) : statement_(statement) {}
  std::string text(int column) const override { return statement_.text(column); }
  int64_t integer(int column) const override { return statement_.integer(column); }
  bool is_null(int column) const override { return statement_.is_null(column); }

 private:
  const Statement& statement_;
};

class SqliteArchive : public Archive {
 public:
  explicit SqliteArchive(std::string path) : path_(std::move(path)) {}

  // Every import opens the file itself (import_run): it checks the file and takes its write lock
  // in the same transaction as it stores the run.
  bool store(const ArchivedRun& run, ImportResult* result, std::string* error) override {
    return import_run(path_, run, result, error);
  }

  bool query(const char* sql, const QueryParam* param, const RowReader& each,
             std::string* error) override {
    if (!reader_open_ && !open_reader(error)) return false;
    Statement s(db_, sql);
    if (param != nullptr && param->kind == QueryParam::Kind::kInteger) s.bind(1, param->integer);
    if (param != nullptr && param->kind != QueryParam::Kind::kInteger) s.bind(1, param->text);
    const SqliteRow row(s);
    int status;
    while ((status = s.step()) == SQLITE_ROW) each(row);
    if (status == SQLITE_DONE) return true;
    *error = db_.error_text();
    return false;
  }

  bool open_reader(std::string* error) {
    reader_open_ = db_.open(path_, false, error) && open_archive_for_reading(&db_, error);
    return reader_open_;
  }

 private:
  std::string path_;
  SqliteDb db_;
  bool reader_open_ = false;
};

}  // namespace

std::unique_ptr<Archive> open_sqlite_archive(const std::string& path, ArchiveAccess access,
                                             std::string* error) {
  auto archive = std::make_unique<SqliteArchive>(path);
  // A new archive is made by its first import; one to read must be there and be an archive.
  if (access == ArchiveAccess::kRead && !archive->open_reader(error)) return nullptr;
  return archive;
}

}  // namespace qrxreport
