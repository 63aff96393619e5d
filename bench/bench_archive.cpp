/*
 * Makes up each run in memory and hands it to store_run inside one write transaction that also
 * covers the schema; the first failing step ends both loops and skips the commit.
 */
#include "bench_archive.h"

#include <cstdint>
#include <cstdio>

#include "tools/qrxreport/archive/archive_import.h"
#include "tools/qrxreport/archive/archive_schema.h"
#include "tools/qrxreport/archive/sqlite_db.h"

namespace bench {

namespace {

// While there are fewer drives than this, no two drives share an LBA.
constexpr uint64_t kLbaStep = 1000003;

qrxreport::ArchivedRun bench_run(const ArchiveShape& shape, int drive, int run_index) {
  qrxreport::ArchivedRun run;
  run.model = "BENCH DRIVE MODEL";
  run.serial = "BENCH" + std::to_string(1000 + drive);
  run.digest = run.serial + "-" + std::to_string(run_index);
  char when[32];
  // Run 0 falls in 2010-01, run 13 in 2011-02.
  std::snprintf(when, sizeof(when), "20%02d-%02d-01 09:00:00", 10 + run_index / 12,
                1 + run_index % 12);
  run.run_at = when;
  // Starting at 100 and growing by 2, run 3 repeats run 2's 104 LBAs and adds two.
  const int defects = shape.first_run_defects + shape.growth_per_run * run_index;
  for (int k = 0; k < defects; ++k) run.lbas.push_back(uint64_t(k) * kLbaStep + drive);
  run.records = run.sorted_keys = run.lbas.size();
  run.source = "/bench";
  return run;
}

}  // namespace

bool build_bench_archive(const std::string& path, const ArchiveShape& shape) {
  qrxreport::SqliteDb db;
  std::string error;
  qrxreport::WriteTransaction transaction(&db);
  bool made = db.open(path, true, &error) && db.exec("PRAGMA synchronous = OFF", &error) &&
              transaction.begin(&error) && qrxreport::prepare_archive_schema(&db, &error);
  for (int d = 0; made && d < shape.drives; ++d) {
    for (int r = 0; made && r < shape.runs_per_drive; ++r) {
      qrxreport::ImportResult result;
      made = qrxreport::store_run(db, bench_run(shape, d, r), &result, &error);
    }
  }
  made = made && transaction.commit(&error);
  if (!made) std::fprintf(stderr, "%s\n", error.c_str());
  return made;
}

}  // namespace bench
