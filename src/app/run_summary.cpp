/*
 * Puts the outcome of a run into one line for the operator. run_summary picks the sentence by exit
 * status and fills it from helpers that each return a fragment, taken from run_facts and
 * convert_run. failures_part sorts the failed drive commands into resets, identity reads and
 * record reads, while bring_up_part and where_stopped explain runs that ended early. Nothing is
 * changed here, so the line describes the state as it stands at the call.
 */
#include "app/run_summary.h"

#include <csignal>
#include <cstdio>
#include <cstring>

#include "app/run_terms.h"
#include "ata/ata_constants.h"
#include "card/controller_status.h"
#include "convert/convert_constants.h"
#include "convert/log_stages.h"
#include "platform/exit_status.h"
#include "platform/interrupt.h"
#include "platform/process_state.h"

namespace {

// The LBAs of failed record reads named in the line; the record says the rest.
constexpr int kLbasNamed = 8;

std::string hex2(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", value);
  return text;
}

// For 1 the text is "a read failed", for 3 "3 reads failed". Callers leave out a count of zero
// beforehand.
std::string times(uint32_t n, const char* one, const char* many) {
  return n == 1 ? std::string("a ") + one : std::to_string(n) + " " + many;
}

std::string records_part() {
  // Relies on the order of the RunStage values: up to and including the log header, the record
  // count has not been read yet.
  if (run_facts.stage <= RunStage::kLogHeader) return "no record read";
  return std::to_string(convert_run.record_count) + " records";
}

// A read of IDENTIFY or the log header that failed: whether its data arrived decides what it
// did to the run.
std::string identity_part(const DriveFailure& f) {
  const bool identify = f.command == ata_op::kIdentifyDevice;
  // Less than a whole sector counts as no data, even when some words arrived. With a full sector
  // the run had its data, and only the reported condition is named.
  if (f.words_read < kSectorWords) {
    return identify ? "IDENTIFY DEVICE delivered no data: model and serial are not the drive's"
                    : "the log header (LBA 1) could not be read: the record count is not the log's";
  }
  return std::string(identify ? "IDENTIFY DEVICE" : "the log header read (LBA 1)") + " reported " +
         drive_condition_name(f.code);
}

// What failed besides the record reads, and the record reads with their LBAs.
std::string failures_part() {
  const DriveFailures& failures = run_facts.drive_failures;
  uint32_t resets = 0, reads = 0, repeated = 0;
  std::string identity, lbas;
  int named = 0;
  for (int k = 0; k < failures.listed; ++k) {
    const DriveFailure& f = failures.runs[k];
    // Resets are taken out first: one without a record number would otherwise fall to the next
    // test and be described as a failed log header read.
    if (f.command == ata_op::kRecalibrate) {
      resets += f.commands;
      continue;
    }
    if (f.first_record == kNoRecord) {
      identity += (identity.empty() ? "" : ", ") + identity_part(f);
      continue;
    }
    reads += f.commands;
    // Counts commands, not list entries, so that it can be compared with reads below.
    if (f.words_read == 0) repeated += f.commands;
    // The limit is on list entries, and a range counts as one: 3 commands from LBA 500 give
    // "500-502". The ninth entry finds named at 8 and adds the dots; its increment keeps later
    // entries from adding them again.
    if (named < kLbasNamed) {
      lbas += (named++ == 0 ? "" : ", ") + std::to_string(f.first_lba);
      if (f.commands > 1) lbas += "-" + std::to_string(f.first_lba + f.commands - 1);
    } else if (named++ == kLbasNamed) {
      lbas += ", ...";
    }
  }
  // Unlisted failures have no LBA and no word count here. They raise the total but not `repeated`,
  // so with any of them the text below cannot say that all the records repeat.
  reads += failures.unlisted;
  std::string out;
  // Joins the parts with commas, without one in front of the first.
  auto add = [&out](const std::string& part) { out += (out.empty() ? "" : ", ") + part; };
  if (resets > 0) add(times(resets, "drive reset failed", "drive resets failed"));
  if (!identity.empty()) add(identity);
  if (reads > 0) {
    std::string part = times(reads, "read failed", "reads failed") + " (LBA " + lbas + ")";
    if (repeated == reads) {
      part += reads == 1 ? ": its record repeats the one before"
                         : ": their records repeat the one before";
    } else if (repeated > 0) {
      part += ": " + std::to_string(repeated) + " of their records repeat the one before";
    }
    add(part);
  }
  return out;
}

// Partial output that is no failure: keys beyond the table, an export refused.
std::string partial_part() {
  std::string out;
  // Keys past the table's size are not sorted, though their records still count as read.
  if (convert_run.record_count > kDefectTableEntries) {
    out += "; only the first " + std::to_string(kDefectTableEntries) + " keys are sorted";
  }
  if (convert_run.sorted_count > convert::kDftMaxEntries) {
    out += "; no defect.dft (more than " + std::to_string(convert::kDftMaxEntries) + " keys)";
  }
  return out;
}

std::string bring_up_part() {
  const BoardReport& board = run_facts.board;
  if (board.load == BoardLoad::kTimedOut) {
    // A time-out has two causes: a search that was made and found no card, or a board that stayed
    // silent. Without a search the second is given.
    const std::string why = run_facts.cards.asked && run_facts.cards.found == 0
                                ? "no QRX card with the configured VENDOR and DEVICE on the PCI bus"
                                : "the controller board did not answer";
    return "Time out: " + why;
  }
  if (board.load == BoardLoad::kDone && !pcb_status_ready(board.load_status)) {
    // The message is null for a status that has no known text; the line then shows the number
    // alone.
    const char* message = pcb_status_message(board.load_status);
    return "the board's status after the load is " + hex2(board.load_status) +
           (message != nullptr ? std::string(" (") + message + ")" : std::string());
  }
  return "the bring-up ended the run";
}

std::string where_stopped() {
  // Tested first, because the later texts speak of files in defects/ that a run stopped in the
  // bring-up has not begun to write.
  if (!run_reached_drive()) return "during the card's bring-up: nothing was read";
  if (run_facts.stage == RunStage::kRecords) {
    return "at record " + std::to_string(run_facts.record) + " of " +
           std::to_string(convert_run.record_count) + "; the files in defects/ are incomplete";
  }
  return std::string("during the ") + run_stage_name(run_facts.stage) +
         "; the files in defects/ are incomplete";
}

// What stopped the run: Ctrl+C (SIGINT, from the terminal or as a key), or the signal by its name.
std::string stopped_by() {
  const int signal = platform::ending_signal();
  if (signal == 0 || signal == SIGINT) return "Ctrl+C";
  // The glibc call returns the name without its prefix, "TERM" for SIGTERM, and null for a number
  // it does not know.
  const char* name = sigabbrev_np(signal);
  return name != nullptr ? std::string("SIG") + name : "signal " + std::to_string(signal);
}

}  // namespace

std::string run_summary(const char* program, int status) {
  const std::string head = std::string(program) + ": ";
  switch (status) {
    case exit_status::kComplete:
      return head + records_part() + " read, every drive command done" + partial_part() +
             "; files in defects/";
    case exit_status::kReadWithErrors:
      return head + records_part() + ", " + failures_part() + partial_part() +
             "; files in defects/";
    case exit_status::kFileFailure:
      // The stage is the one noted with the failure, not the run's current one, which may differ
      // by now.
      return head + log_failure_message(static_cast<FileFailure>(run_facts.file_failure)) +
             " in the " + run_stage_name(run_facts.file_failure_stage) + " (" +
             std::to_string(records_read()) +
             " records read); the files in defects/ are incomplete";
    case exit_status::kNothingRead:
      return head + "nothing was read: " + bring_up_part();
    case exit_status::kAborted:
      return head + "aborted (" + stopped_by() + ") " + where_stopped();
    case exit_status::kNoKeysLeft:
      return head + "stopped at a key prompt with no key left " + where_stopped();
    // A status without a sentence of its own gets the general meaning of its code.
    default:
      return head + exit_status::meaning(status);
  }
}
