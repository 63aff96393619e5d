// The program's record of a run, qrxlog-run.json beside the five files (docs/qrxlog-run.md): how
// the run ended and which drive commands failed. Only the fields the report uses are read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qrxreport {

constexpr std::string_view kRunRecordFormat = "qrxlog-run";
constexpr int kRunRecordVersion = 1;

// Consecutive drive commands that failed alike: one entry of failed_commands.runs.
struct FailedCommand {
  std::string command;          // "READ SECTORS", "IDENTIFY DEVICE", "RECALIBRATE"
  std::optional<uint64_t> lba;  // the first command's; none for the resets and IDENTIFY DEVICE
  uint64_t commands = 1;        // their LBAs and records count up from the first
  std::optional<uint64_t> first_record, last_record;  // none unless they read records
  uint64_t code = 0;                                  // the condition's number; 0: no data
  std::string condition;                              // "uncorrectable data (UNC)"
  uint64_t words_read = 0;                            // of a sector's 256
  bool repeats_previous_record = false;               // each record read repeats the one before
};

struct FailedCommands {
  uint64_t total = 0;     // every command that failed
  uint64_t unlisted = 0;  // of them, those the record had no room to list
  std::vector<FailedCommand> listed;
};

struct RunRecord {
  int64_t exit_status = 0;
  std::string outcome;                   // "complete", "read with errors", ...
  std::optional<uint64_t> record_count;  // none when the run ended before it was read
  std::string model, serial;             // the bytes sorted.txt holds
  FailedCommands failed;
};

// A record of kRunRecordFormat and kRunRecordVersion; false, with what was found instead, for
// anything else: the record is refused, not guessed at.
bool parse_run_record(const std::vector<uint8_t>& bytes, RunRecord* record, std::string* problem);

// True for a command that reads a record of the log (not the resets, IDENTIFY or the header).
bool reads_records(const FailedCommand& failed);
// True for a drive reset, RECALIBRATE, which moves no data.
bool is_reset(const FailedCommand& failed);
// True when the condition is that no data came (a clean status without the sector).
bool ended_without_data(const FailedCommand& failed);

}  // namespace qrxreport
