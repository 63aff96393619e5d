/*
 * Boils one run's files down to the figures the outputs share. summarize takes the header from
 * sorted.txt and the defects from defect.bin, then derives the distinct LBAs, their range and the
 * zones from one list, so that list must be sorted and stripped of repeats before the rest is
 * filled.
 */
#include "tools/qrxreport/check/summary.h"

#include <algorithm>
#include <map>
#include <utility>

#include "tools/log_formats/log_formats.h"
#include "tools/qrxreport/check/check_parts.h"
#include "tools/qrxreport/read/defect_records.h"

namespace qrxreport {

Summary summarize(const LogFiles& files) {
  Summary summary;
  summary.dir = files.dir;
  summary.header = parse_sorted_txt_header(split_lines(files.sorted_txt.bytes));

  const DefectBin bin = decode_defect_bin(files.defect_bin.bytes);
  summary.records = bin.records.size();
  std::vector<uint64_t>& lbas = summary.lbas;
  std::map<uint8_t, uint64_t> steps;
  for (const DefectRecord& record : bin.records) {
    lbas.push_back(record.lba);
    ++steps[record.step];
  }
  std::sort(lbas.begin(), lbas.end());
  // unique drops only neighbouring equals, hence the sort. LBAs 7, 5, 7 leave 5, 7: 3 records, 2
  // distinct, 1 repeated.
  lbas.erase(std::unique(lbas.begin(), lbas.end()), lbas.end());
  summary.distinct = lbas.size();
  summary.repeated = summary.records - summary.distinct;
  if (!lbas.empty()) {
    summary.lowest_lba = lbas.front();
    summary.highest_lba = lbas.back();
  }
  for (uint64_t lba : lbas) {
    const uint64_t zone = lba >> log_format::kZoneShift;
    // Ascending LBAs keep a zone's defects together, so comparing with the last zone is enough:
    // LBA 2097151 falls in zone 0, 2097152 opens zone 1.
    if (summary.zones.empty() || summary.zones.back().zone != zone) summary.zones.push_back({zone});
    ++summary.zones.back().defects;
  }
  for (const auto& [step, count] : steps) summary.steps.push_back({step, count});

  const std::vector<uint8_t>& sorted = files.sorted_bin.bytes;
  // A cut-off last key is left out, since a key must fit whole.
  for (size_t offset = log_format::sorted_bin::kCountBytes;
       offset + log_format::sorted_bin::kKeyBytes <= sorted.size();
       offset += log_format::sorted_bin::kKeyBytes) {
    summary.sorted.push_back(read_le32(sorted, offset));
  }
  RunRecord record;
  std::string problem;
  if (files.run_record.present && parse_run_record(files.run_record.bytes, &record, &problem)) {
    summary.record = std::move(record);
  }
  return summary;
}

std::vector<ZoneCount> busiest_zones(const Summary& summary, size_t n) {
  std::vector<ZoneCount> zones = summary.zones;
  std::stable_sort(zones.begin(), zones.end(),
                   [](const ZoneCount& a, const ZoneCount& b) { return a.defects > b.defects; });
  if (zones.size() > n) zones.resize(n);
  return zones;
}

}  // namespace qrxreport
