// What a run left out although its files agree: the keys of the records beyond the program's key
// table, defect.dft for more keys than it takes, and the drive commands that failed. A partial
// run is no finding: the files hold what the program writes; they hold less than the drive has.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/qrxreport/check/findings.h"
#include "tools/qrxreport/read/run_record.h"
#include "tools/qrxreport/check/summary.h"

namespace qrxreport {

struct LeftOut {
  uint64_t records = 0;      // in defect.bin
  uint64_t sorted_keys = 0;  // in sorted.bin
  // From the run record; none when the run has no record (an older program wrote it).
  FailedCommands failed;

  uint64_t unsorted_records() const;  // beyond the key table: listed, but their keys not sorted
  bool no_defect_dft() const;         // more keys than defect.dft takes: the program writes none
  bool complete() const;
};

LeftOut left_out(const Summary& summary);

// One line for each thing left out, as every output shows it; none for a complete run.
std::vector<std::string> left_out_notes(const LeftOut& left_out);

// The run record's failed commands in words, an entry a line, then how many it had no room for.
std::vector<std::string> failed_command_lines(const FailedCommands& failed);

// An entry of the run record's failed commands in words: "READ SECTORS of LBA 5-6 (records 3-4):
// uncorrectable data (UNC), no data; each record repeats the one before".
std::string failed_command_text(const FailedCommand& failed);

// The report's verdict on a run: its findings first, then whether anything was left out.
enum class Verdict { kComplete, kPartial, kFindings };
Verdict verdict_of(const std::vector<Finding>& findings, const LeftOut& left_out);
// "complete", "partial", "findings", as the JSON documents name it.
const char* verdict_name(Verdict verdict);

}  // namespace qrxreport
