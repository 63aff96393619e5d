#include "tools/qrxreport/archive/archive_import.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>

#include "tools/qrxreport/archive/archive_schema.h"
#include "tools/qrxreport/check/left_out.h"
#include "tools/qrxreport/read/run_digest.h"
#include "tools/qrxreport/render/summary_text.h"

namespace qrxreport {
namespace {

bool failed(const SqliteDb& db, std::string* error) {
  *error = db.error_text();
  return false;
}

// Writing into a damaged database could spoil what it still holds: an import checks it first.
bool check_integrity(const SqliteDb& db, std::string* error) {
  Statement s(db, "PRAGMA quick_check(1)");
  if (s.step() != SQLITE_ROW) return failed(db, error);
  const std::string report = s.text(0);
  if (report == "ok") return true;
  // SQLite names the schema on a line of its own before the first problem.
  std::string problem;
  std::istringstream lines(report);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("*** in database")) continue;
    problem += (problem.empty() ? "" : "; ") + line;
  }
  *error = "the database is damaged (" + problem + ")";
  return false;
}

bool find_run(const SqliteDb& db, const std::string& digest, int64_t* run_id, std::string* error) {
  Statement s(db, "SELECT id FROM runs WHERE digest = ?1");
  s.bind(1, digest);
  const int status = s.step();
  if (status == SQLITE_ROW) *run_id = s.integer(0);
  if (status == SQLITE_ROW || status == SQLITE_DONE) return true;
  return failed(db, error);
}

bool drive_id(const SqliteDb& db, const ArchivedRun& run, int64_t* id, std::string* error) {
  Statement add(db, "INSERT INTO drives (model, serial) VALUES (?1, ?2) ON CONFLICT DO NOTHING");
  add.bind(1, run.model).bind(2, run.serial);
  if (!add.run()) return failed(db, error);
  Statement find(db, "SELECT id FROM drives WHERE model = ?1 AND serial = ?2");
  find.bind(1, run.model).bind(2, run.serial);
  if (find.step() != SQLITE_ROW) return failed(db, error);
  *id = find.integer(0);
  return true;
}

bool insert_run(const SqliteDb& db, const ArchivedRun& run, int64_t drive, int64_t* run_id,
                std::string* error) {
  Statement s(db, R"(
INSERT INTO runs (drive_id, digest, run_at, records, sorted_keys, agree, source, imported_at,
                  distinct_defects, failed_commands)
VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), ?8, ?9))");
  s.bind(1, drive).bind(2, run.digest);
  if (run.run_at) {
    s.bind(3, *run.run_at);
  } else {
    s.bind_null(3);
  }
  s.bind(4, static_cast<int64_t>(run.records))
      .bind(5, static_cast<int64_t>(run.sorted_keys))
      .bind(6, int64_t{run.findings.empty() ? 1 : 0})
      .bind(7, run.source)
      .bind(8, static_cast<int64_t>(run.lbas.size()));
  if (run.failed_commands) {
    s.bind(9, static_cast<int64_t>(*run.failed_commands));
  } else {
    s.bind_null(9);
  }
  if (!s.run()) return failed(db, error);
  *run_id = sqlite3_last_insert_rowid(db.handle());
  return true;
}

bool insert_details(const SqliteDb& db, const ArchivedRun& run, int64_t run_id,
                    std::string* error) {
  Statement defect(db, "INSERT INTO defects (run_id, lba) VALUES (?1, ?2)");
  for (uint64_t lba : run.lbas) {
    defect.reset();
    defect.bind(1, run_id).bind(2, static_cast<int64_t>(lba));
    if (!defect.run()) return failed(db, error);
  }
  Statement finding(db,
                    "INSERT INTO findings (run_id, position, file, text) VALUES (?1, ?2, ?3, ?4)");
  for (size_t k = 0; k < run.findings.size(); ++k) {
    finding.reset();
    finding.bind(1, run_id)
        .bind(2, static_cast<int64_t>(k + 1))
        .bind(3, run.findings[k].file)
        .bind(4, run.findings[k].line);
    if (!finding.run()) return failed(db, error);
  }
  return store_left_out(db, run_id, run.left_out, error);
}

// The database file that a first import makes. Should the import fail (a full disk), the file is
// removed again, so that no empty database is left that the next import would take for an
// archive. It is removed only while it is still the file made here and still empty: an archive
// that another import filled in the meantime stays.
class MadeArchive {
 public:
  // Makes `path` when nothing is there; false when something is (or it cannot be made, which
  // the open that follows reports).
  bool make_if_missing(const std::string& path) {
    const int fd =
        ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kNewFileMode);
    if (fd < 0) return false;
    made_ = ::fstat(fd, &made_as_) == 0;
    ::close(fd);
    path_ = path;
    return made_;
  }
  void remove_if_still_empty() const {
    struct stat now;
    if (!made_ || ::lstat(path_.c_str(), &now) != 0) return;
    if (now.st_dev != made_as_.st_dev || now.st_ino != made_as_.st_ino || now.st_size != 0) return;
    ::unlink(path_.c_str());
    ::unlink((path_ + "-journal").c_str());
  }

 private:
  static constexpr mode_t kNewFileMode = 0644;  // SQLite's own, less the umask
  std::string path_;
  bool made_ = false;
  struct stat made_as_ {};
};

bool import_into(const std::string& path, const ArchivedRun& run, ImportResult* result,
                 std::string* error) {
  SqliteDb db;
  if (!db.open(path, false, error)) return false;
  WriteTransaction transaction(&db);
  return transaction.begin(error) && check_integrity(db, error) &&
         prepare_archive_schema(&db, error) && store_run(db, run, result, error) &&
         transaction.commit(error);
}

}  // namespace

ArchivedRun archived_run(const LogFiles& files, const Summary& summary,
                         const std::vector<Finding>& findings) {
  ArchivedRun run;
  run.digest = run_digest(files);
  run.model = summary.header.model;
  run.serial = summary.header.serial;
  if (summary.header.date && summary.header.time) {
    run.run_at = run_date_time_text(summary);
  }
  run.records = summary.records;
  run.sorted_keys = summary.sorted.size();
  run.lbas = summary.lbas;
  for (const Finding& f : findings) run.findings.push_back({f.file, finding_line(f)});
  if (summary.record) run.failed_commands = summary.record->failed.total;
  run.left_out = left_out_notes(left_out(summary));
  run.source = files.dir;
  return run;
}

bool import_run(const std::string& path, const ArchivedRun& run, ImportResult* result,
                std::string* error) {
  MadeArchive made;
  made.make_if_missing(path);
  if (import_into(path, run, result, error)) return true;
  made.remove_if_still_empty();  // the connection is closed by now
  return false;
}

bool store_run(const SqliteDb& db, const ArchivedRun& run, ImportResult* result,
               std::string* error) {
  if (!find_run(db, run.digest, &result->run_id, error)) return false;
  result->already_stored = result->run_id != 0;
  if (result->already_stored) return true;
  int64_t drive = 0;
  return drive_id(db, run, &drive, error) && insert_run(db, run, drive, &result->run_id, error) &&
         insert_details(db, run, result->run_id, error) &&
         refresh_growth(db, drive, result->run_id, error);
}

}  // namespace qrxreport
