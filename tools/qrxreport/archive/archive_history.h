// `qrxreport history`: the drives of an archive, or one drive's runs in time order, as text or
// JSON (archive.h reads them).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qrxreport {

struct DriveHistory {
  std::string model, serial;
  uint64_t run_count = 0;
  std::optional<std::string> first_run_at, last_run_at;
  uint64_t last_distinct_defects = 0;  // of its latest run in time order
};

struct RunHistory {
  int64_t run = 0;  // the run's number in the archive
  std::optional<std::string> run_at;
  uint64_t records = 0;
  uint64_t distinct_defects = 0;
  std::optional<uint64_t> growth;  // defects its previous run lacks; none for the first run
  bool agree = true;
  uint64_t findings = 0;
  std::optional<uint64_t> failed_commands;  // none for a run stored without a run record
  std::vector<std::string> left_out;        // what a partial run left out; empty: complete
  std::string source, digest, imported_at;
};

struct DriveRuns {
  std::string model, serial;
  std::vector<RunHistory> runs;  // in time order; runs without a date first
};

std::string drives_text(const std::string& path, const std::vector<DriveHistory>& drives);
std::string runs_text(const std::string& path, const std::string& serial,
                      const std::vector<DriveRuns>& drives);
std::string drives_json(const std::string& path, const std::vector<DriveHistory>& drives,
                        int exit_status);
std::string runs_json(const std::string& path, const std::string& serial,
                      const std::vector<DriveRuns>& drives, int exit_status);

}  // namespace qrxreport
