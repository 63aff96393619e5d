#include "tools/qrxreport/archive/postgres_archive.h"

#include <map>
#include <utility>

#include "tools/qrxreport/archive/postgres_db.h"
#include "tools/qrxreport/archive/postgres_schema.h"

namespace qrxreport {
namespace {

class PgRow : public ArchiveRow {
 public:
  PgRow(const PgResult& result, int row) : result_(result), row_(row) {}
  std::string text(int column) const override { return result_.text(row_, column); }
  int64_t integer(int column) const override { return result_.integer(row_, column); }
  bool is_null(int column) const override { return result_.is_null(row_, column); }

 private:
  const PgResult& result_;
  int row_;
};

// The drive's row, made when it is new and locked until the transaction ends: the runs of one
// drive are stored one after the other, so that each one's growth is counted against the runs
// before it, while other drives' runs are stored at the same time.
constexpr const char* kAddDrive =
    "INSERT INTO drives (model, serial) VALUES ($1, $2) ON CONFLICT DO NOTHING";
constexpr const char* kLockDrive =
    "SELECT id FROM drives WHERE model = $1 AND serial = $2 FOR UPDATE";

// A run whose digest is there already (stored by another bench a moment ago) adds nothing.
constexpr const char* kInsertRun = R"(
INSERT INTO runs (drive_id, digest, run_at, records, sorted_keys, agree, source, imported_at,
                  distinct_defects, failed_commands)
VALUES ($1, $2, $3, $4, $5, $6, $7,
        to_char(now() AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS"Z"'), $8, $9)
ON CONFLICT (digest) DO NOTHING RETURNING id)";
constexpr const char* kFindRun = "SELECT id FROM runs WHERE digest = $1";

// Every defect in one statement: the LBAs as one array.
constexpr const char* kInsertDefects =
    "INSERT INTO defects (run_id, lba) SELECT $1, unnest($2::bigint[])";
constexpr const char* kInsertFinding =
    "INSERT INTO findings (run_id, position, file, text) VALUES ($1, $2, $3, $4)";
constexpr const char* kInsertLeftOut =
    "INSERT INTO left_out (run_id, position, text) VALUES ($1, $2, $3)";

// A run's growth is the number of its defects that the drive's previous run (in time order) does
// not hold, NULL for the drive's first run; the new run and the one after it get it anew.
constexpr const char* kRefreshGrowth = R"(
WITH ordered AS (
  SELECT id, lag(id) OVER (ORDER BY run_at NULLS FIRST, id) AS previous
  FROM runs WHERE drive_id = $1)
UPDATE runs r SET new_defects = CASE WHEN o.previous IS NULL THEN NULL ELSE (
  SELECT count(*) FROM defects d WHERE d.run_id = r.id AND NOT EXISTS (
    SELECT 1 FROM defects p WHERE p.run_id = o.previous AND p.lba = d.lba)) END
FROM ordered o WHERE r.id = o.id AND (o.id = $2 OR o.previous = $2))";

std::string lba_array(const std::vector<uint64_t>& lbas) {
  std::string array = "{";
  for (size_t k = 0; k < lbas.size(); ++k) {
    array += (k == 0 ? "" : ",") + std::to_string(lbas[k]);
  }
  return array + "}";
}

class PostgresArchive : public Archive {
 public:
  bool connect(const std::string& uri, std::string* error) { return db_.connect(uri, error); }
  PgConnection* db() { return &db_; }

  // On an archive opened for writing, whose schema is checked or made.
  bool store(const ArchivedRun& run, ImportResult* result, std::string* error) override {
    std::vector<ImportResult> results;
    if (!store_batch({run}, &results, error)) return false;
    *result = results[0];
    return true;
  }

  // The drives of the batch are locked first, all of them, in one order that every qrxreport
  // follows: two batches that share drives wait for each other and never deadlock.
  bool store_batch(const std::vector<ArchivedRun>& runs, std::vector<ImportResult>* results,
                   std::string* error) override {
    PgTransaction transaction(&db_);
    if (!transaction.begin(error)) return false;
    std::map<std::pair<std::string, std::string>, int64_t> drives;
    for (const ArchivedRun& run : runs) drives[{run.model, run.serial}] = 0;
    for (auto& [key, id] : drives) {
      if (!lock_drive(key.first, key.second, &id, error)) return false;
    }
    results->assign(runs.size(), {});
    for (size_t k = 0; k < runs.size(); ++k) {
      const int64_t drive = drives[{runs[k].model, runs[k].serial}];
      ImportResult& result = (*results)[k];
      if (!insert_run(runs[k], drive, &result, error)) return false;
      if (result.already_stored) continue;
      PgResult done;
      if (!insert_details(runs[k], result.run_id, error) ||
          !db_.query(kRefreshGrowth, {PgParam::integer(drive), PgParam::integer(result.run_id)},
                     &done, error)) {
        return false;
      }
    }
    return transaction.commit(error);
  }

  bool query(const char* sql, const QueryParam* param, const RowReader& each,
             std::string* error) override {
    std::vector<PgParam> params;
    if (param != nullptr) params.push_back(pg_param(*param));
    PgResult result;
    if (!db_.query(postgres_placeholders(sql).c_str(), params, &result, error)) return false;
    for (int row = 0; row < result.rows(); ++row) each(PgRow(result, row));
    return true;
  }

 private:
  static PgParam pg_param(const QueryParam& param) {
    switch (param.kind) {
      case QueryParam::Kind::kInteger:
        return PgParam::integer(param.integer);
      case QueryParam::Kind::kDriveText:
        return PgParam::binary(param.text);
      case QueryParam::Kind::kText:
        break;
    }
    return PgParam::text(param.text);
  }

  bool lock_drive(const std::string& model, const std::string& serial, int64_t* drive,
                  std::string* error) {
    const std::vector<PgParam> key = {PgParam::binary(model), PgParam::binary(serial)};
    PgResult added, locked;
    if (!db_.query(kAddDrive, key, &added, error) || !db_.query(kLockDrive, key, &locked, error)) {
      return false;
    }
    *drive = locked.integer(0, 0);
    return true;
  }

  bool insert_run(const ArchivedRun& run, int64_t drive, ImportResult* result, std::string* error) {
    PgResult inserted;
    if (!db_.query(
            kInsertRun,
            {PgParam::integer(drive), PgParam::text(run.digest), PgParam::optional_text(run.run_at),
             PgParam::integer(static_cast<int64_t>(run.records)),
             PgParam::integer(static_cast<int64_t>(run.sorted_keys)),
             PgParam::integer(run.findings.empty() ? 1 : 0), PgParam::binary(run.source),
             PgParam::integer(static_cast<int64_t>(run.lbas.size())),
             PgParam::optional_integer(run.failed_commands)},
            &inserted, error)) {
      return false;
    }
    result->already_stored = inserted.rows() == 0;
    if (!result->already_stored) {
      result->run_id = inserted.integer(0, 0);
      return true;
    }
    PgResult found;
    if (!db_.query(kFindRun, {PgParam::text(run.digest)}, &found, error)) return false;
    result->run_id = found.integer(0, 0);
    return true;
  }

  bool insert_details(const ArchivedRun& run, int64_t run_id, std::string* error) {
    PgResult done;
    if (!db_.query(kInsertDefects, {PgParam::integer(run_id), PgParam::text(lba_array(run.lbas))},
                   &done, error)) {
      return false;
    }
    for (size_t k = 0; k < run.findings.size(); ++k) {
      if (!db_.query(kInsertFinding,
                     {PgParam::integer(run_id), PgParam::integer(static_cast<int64_t>(k + 1)),
                      PgParam::text(run.findings[k].file), PgParam::binary(run.findings[k].line)},
                     &done, error)) {
        return false;
      }
    }
    for (size_t k = 0; k < run.left_out.size(); ++k) {
      if (!db_.query(kInsertLeftOut,
                     {PgParam::integer(run_id), PgParam::integer(static_cast<int64_t>(k + 1)),
                      PgParam::text(run.left_out[k])},
                     &done, error)) {
        return false;
      }
    }
    return true;
  }

  PgConnection db_;
};

}  // namespace

std::unique_ptr<Archive> open_postgres_archive(const std::string& uri, ArchiveAccess access,
                                               std::string* error) {
  auto archive = std::make_unique<PostgresArchive>();
  if (!archive->connect(uri, error)) return nullptr;
  if (access == ArchiveAccess::kRead && !check_postgres_schema(archive->db(), error)) {
    return nullptr;
  }
  // An archive to write to is checked, or made, before the first run is stored.
  if (access == ArchiveAccess::kWrite && !prepare_postgres_schema(archive->db(), error)) {
    return nullptr;
  }
  return archive;
}

}  // namespace qrxreport
