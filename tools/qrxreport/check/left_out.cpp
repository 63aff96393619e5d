/*
 * Tells what a run did not cover: records beyond the sort's capacity, a defect.dft ruled out by
 * too many keys, and drive commands that failed. left_out() takes the numbers from a Summary, and
 * left_out_notes() puts them into short notes. failed_command_lines() spells out the failed
 * commands one by one. verdict_of() weighs all this together with the findings of the checks.
 */
#include "tools/qrxreport/check/left_out.h"

#include "tools/log_formats/log_formats.h"

namespace qrxreport {
namespace {

// A sector's worth of 16-bit words: a read that moved all of them delivered its data.
constexpr uint64_t kSectorWords = 256;
// The LBAs of failed record reads that a note names; the plain report lists every entry.
constexpr size_t kLbasNamed = 4;

std::string times(uint64_t n, const char* one, const char* many) {
  return n == 1 ? std::string("a ") + one : std::to_string(n) + " " + many;
}

// "5" or "5-6": the first and last of `count` consecutive numbers.
std::string span(uint64_t first, uint64_t count) {
  // A count of 0 or 1 gives the single number.
  return count > 1 ? std::to_string(first) + "-" + std::to_string(first + count - 1)
                   : std::to_string(first);
}

// The failed commands in one line, as the program's summary line puts them: the resets, the
// reads of IDENTIFY and the log header, then the record reads with their LBAs and repeats.
std::string failures_note(const FailedCommands& failed) {
  // Commands the run record could not list are counted as record reads from the start. They have
  // no LBA to name and are never counted as repeated.
  uint64_t resets = 0, reads = failed.unlisted, repeated = 0;
  std::string identity, lbas;
  size_t named = 0;
  for (const FailedCommand& f : failed.listed) {
    if (is_reset(f)) {
      resets += f.commands;
      continue;
    }
    if (!reads_records(f)) {
      // Of the entries that are neither resets nor record reads, one with an LBA is described as
      // the log header read, and the others by their command.
      identity += (identity.empty() ? "" : ", ") +
                  (f.lba ? "the log header read (LBA " + std::to_string(*f.lba) + ")" : f.command) +
                  " failed: " + f.condition;
      continue;
    }
    reads += f.commands;
    if (f.repeats_previous_record) repeated += f.commands;
    // named counts entries, not LBAs: an entry for several commands takes one place and shows as a
    // span such as 5-6.
    if (named < kLbasNamed && f.lba) lbas += (named == 0 ? "" : ", ") + span(*f.lba, f.commands);
    // True just once, at the fifth entry, so later ones add nothing more.
    if (named++ == kLbasNamed) lbas += ", ...";
  }
  std::string parts;
  const auto add = [&parts](const std::string& part) {
    parts += (parts.empty() ? "" : ", ") + part;
  };
  if (resets > 0) add(times(resets, "drive reset failed", "drive resets failed"));
  if (!identity.empty()) add(identity);
  if (reads > 0) {
    std::string part = times(reads, "read failed", "reads failed");
    if (!lbas.empty()) part += " (LBA " + lbas + ")";
    // Cannot hold while there are unlisted commands, as these raise reads but not repeated; the
    // note then gives the number instead of speaking for all reads.
    if (repeated == reads) {
      part += reads == 1 ? ": its record repeats the one before"
                         : ": their records repeat the one before";
    } else if (repeated > 0) {
      part += ": " + std::to_string(repeated) + " of their records repeat the one before";
    }
    add(part);
  }
  // No group had anything to say, so the total is all the note can give.
  if (parts.empty()) parts = times(failed.total, "drive command failed", "drive commands failed");
  return parts;
}

}  // namespace

// The comparison guards the unsigned subtraction, which would wrap for a run below the capacity.
uint64_t LeftOut::unsorted_records() const {
  return records > log_format::kSortedCapacity ? records - log_format::kSortedCapacity : 0;
}

// Uses the same bound as check_defect_dft: exactly kRecords keys still have a file.
bool LeftOut::no_defect_dft() const {
  return sorted_keys > log_format::defect_dft::kRecords;
}

bool LeftOut::complete() const {
  return unsorted_records() == 0 && !no_defect_dft() && failed.total == 0;
}

LeftOut left_out(const Summary& summary) {
  LeftOut out{summary.records, summary.sorted.size(), {}};
  // Without a run record, failed stays as {} made it, and nothing is known of failed commands.
  if (summary.record) out.failed = summary.record->failed;
  return out;
}

std::vector<std::string> left_out_notes(const LeftOut& left_out) {
  std::vector<std::string> notes;
  if (left_out.unsorted_records() > 0) {
    notes.push_back("only the first " + std::to_string(log_format::kSortedCapacity) + " of " +
                    std::to_string(left_out.records) + " records have their keys sorted");
  }
  if (left_out.no_defect_dft()) {
    notes.push_back("no defect.dft: " + std::to_string(left_out.sorted_keys) +
                    " keys sorted, more than " + std::to_string(log_format::defect_dft::kRecords));
  }
  if (left_out.failed.total > 0) notes.push_back(failures_note(left_out.failed));
  return notes;
}

std::string failed_command_text(const FailedCommand& f) {
  std::string text = f.command;
  if (f.lba) text += " of LBA " + span(*f.lba, f.commands);
  if (f.first_record) {
    // An entry with a first record but no last one stands for a single record.
    const uint64_t last = f.last_record.value_or(*f.first_record);
    text += last == *f.first_record
                ? " (record " + std::to_string(last) + ")"
                : " (records " + std::to_string(*f.first_record) + "-" + std::to_string(last) + ")";
  } else if (f.lba) {
    // An LBA without a record number marks the log header, as in failures_note.
    text += " (the log header)";
  }
  // With an LBA the span already shows how many commands there were, so the number is added only
  // without one.
  if (!f.lba && f.commands > 1) text += ", " + std::to_string(f.commands) + " times";
  text += ": " + f.condition;
  // A reset moves no data, and a condition of no data says so itself.
  if (!is_reset(f) && !ended_without_data(f) && f.words_read < kSectorWords) {
    // 0 words read gives "no data", 100 gives "100 of 256 words"; a full sector is not mentioned.
    text += f.words_read == 0 ? ", no data"
                              : ", " + std::to_string(f.words_read) + " of " +
                                    std::to_string(kSectorWords) + " words";
  }
  if (f.repeats_previous_record) {
    text += f.commands > 1 ? "; each record repeats the one before"
                           : "; the record repeats the one before";
  }
  return text;
}

std::vector<std::string> failed_command_lines(const FailedCommands& failed) {
  std::vector<std::string> lines;
  for (const FailedCommand& f : failed.listed) lines.push_back(failed_command_text(f));
  // Keeps the list honest about its length when the record ran out of room.
  if (failed.unlisted > 0) {
    lines.push_back("and " + std::to_string(failed.unlisted) +
                    " more that the run record has no room to list");
  }
  return lines;
}

Verdict verdict_of(const std::vector<Finding>& findings, const LeftOut& left_out) {
  // Findings decide first, so a run with both findings and left-out parts is reported as
  // kFindings, never as kPartial.
  if (!findings.empty()) return Verdict::kFindings;
  return left_out.complete() ? Verdict::kComplete : Verdict::kPartial;
}

const char* verdict_name(Verdict verdict) {
  switch (verdict) {
    case Verdict::kPartial:
      return "partial";
    case Verdict::kFindings:
      return "findings";
    // kComplete leaves the switch for the return below, which also serves as the result on every
    // path the compiler can see.
    case Verdict::kComplete:
      break;
  }
  return "complete";
}

}  // namespace qrxreport
