// What the files say about the drive and its defects, for the three outputs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/qrxreport/read/log_files.h"
#include "tools/qrxreport/read/run_record.h"
#include "tools/qrxreport/read/sorted_txt.h"

namespace qrxreport {

struct ZoneCount {
  uint64_t zone = 0;     // LBA / 2^21: the 1 GB zone from 0
  uint64_t defects = 0;  // distinct defect LBAs in it
};

struct StepCount {
  uint8_t step = 0;
  uint64_t records = 0;
};

struct Summary {
  std::string dir;
  SortedTxtHeader header;      // model, serial, date and time of the run
  uint64_t records = 0;        // records in defect.bin
  uint64_t distinct = 0;       // distinct 48-bit defect LBAs among them
  uint64_t repeated = 0;       // records whose LBA an earlier record already holds
  std::vector<uint64_t> lbas;  // the distinct defect LBAs, ascending
  std::optional<uint64_t> lowest_lba, highest_lba;
  std::vector<ZoneCount> zones;  // every zone holding a defect, in LBA order
  std::vector<StepCount> steps;  // records per step value, every value present, ascending
  std::vector<uint32_t> sorted;  // the keys sorted.bin lists
  // The run record beside the files; none without one, or when it is refused (a finding says so).
  std::optional<RunRecord> record;
};

Summary summarize(const LogFiles& files);

// The `n` zones with the most defects, the lower zone first among equals.
std::vector<ZoneCount> busiest_zones(const Summary& summary, size_t n);

}  // namespace qrxreport
