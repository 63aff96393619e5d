#include "tools/qrxreport/archive/archive_compare.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "tools/log_formats/log_formats.h"

namespace qrxreport {
namespace {

// finding_line's separators: FILE ": " SUBJECT ": expected " EXPECTED ", found " FOUND.
constexpr std::string_view kAfterFile = ": ";
constexpr std::string_view kExpected = ": expected ";
constexpr std::string_view kFound = ", found ";

void set_date_time(const std::string& run_at, SortedTxtHeader* header) {
  RunDate date;
  RunTime time;
  if (std::sscanf(run_at.c_str(), "%d-%d-%d %d:%d:%d", &date.year, &date.month, &date.day,
                  &time.hour, &time.minute, &time.second) == 6) {
    header->date = date;
    header->time = time;
  }
}

}  // namespace

Summary summary_of_stored(const ArchivedRun& run, const std::string& name) {
  Summary summary;
  summary.dir = name;
  summary.header.model = run.model;
  summary.header.serial = run.serial;
  if (run.run_at) set_date_time(*run.run_at, &summary.header);
  summary.records = run.records;
  summary.lbas = run.lbas;
  summary.distinct = run.lbas.size();
  summary.repeated = run.records - std::min<uint64_t>(run.records, run.lbas.size());
  summary.sorted.assign(run.sorted_keys, 0);
  for (uint64_t lba : run.lbas) {
    const uint64_t zone = lba / log_format::kSectorsPerZone;
    if (summary.zones.empty() || summary.zones.back().zone != zone) {
      summary.zones.push_back({zone, 0});
    }
    ++summary.zones.back().defects;
  }
  if (!run.lbas.empty()) {
    summary.lowest_lba = run.lbas.front();
    summary.highest_lba = run.lbas.back();
  }
  return summary;
}

Finding finding_of_line(const std::string& file, const std::string& line) {
  // Any split at the separators gives the line back; the first ": " ends the file and its place,
  // the last ": expected " and the last ", found " after it end the subject and the value.
  Finding f;
  f.file = file;
  const size_t after_file = line.find(kAfterFile);
  const size_t expected = line.rfind(kExpected);
  const size_t found = line.rfind(kFound);
  if (after_file == std::string::npos || expected == std::string::npos ||
      found == std::string::npos || expected < after_file || found < expected + kExpected.size()) {
    // Not a line finding_line made: all of it stands in the file's place.
    f.file = line;
    return f;
  }
  f.file = line.substr(0, after_file);
  f.subject =
      line.substr(after_file + kAfterFile.size(), expected - after_file - kAfterFile.size());
  f.expected = line.substr(expected + kExpected.size(), found - expected - kExpected.size());
  f.found = line.substr(found + kFound.size());
  return f;
}

bool archived_checked_run(Archive* archive, int64_t run_id, CheckedRun* run, bool* found,
                          std::string* error) {
  StoredRun stored;
  if (!stored_run(archive, run_id, &stored, found, error)) return false;
  if (!*found) return true;
  run->summary = summary_of_stored(stored.run, "run " + std::to_string(run_id));
  for (const StoredFinding& f : stored.run.findings) {
    run->findings.push_back(finding_of_line(f.file, f.line));
  }
  return true;
}

}  // namespace qrxreport
