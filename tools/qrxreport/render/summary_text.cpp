/*
 * Formats the summary and the verdict as lines of text for a terminal. Small helpers each turn one
 * value into text, and summary_text joins them into the report, ending with the verdict. Strings
 * from the drive, the run record, the directory name and the findings pass through terminal_text,
 * while numbers and dates are formatted directly. Several helpers also serve the HTML and JSON
 * reports, so a change to their wording shows there too.
 */
#include "tools/qrxreport/render/summary_text.h"

#include <cstdio>

#include "tools/log_formats/log_formats.h"
#include "tools/qrxreport/read/defect_records.h"
#include "tools/qrxreport/render/escape.h"

namespace qrxreport {

// Pads short labels so the values line up in column 20. A label of 19 characters or more would
// touch its value, and one beyond 31 would be cut to fit the buffer.
std::string field(const char* label, const std::string& value) {
  char head[32];
  std::snprintf(head, sizeof(head), "%-19s", label);
  return head + value + "\n";
}

// Trimming comes before the quotes are added, as blanks inside them would otherwise stay.
std::string drive_text(const std::string& model_or_serial) {
  return "\"" + terminal_text(trimmed(model_or_serial)) + "\"";
}

std::string run_record_text(const RunRecord& record) {
  return "exit status " + std::to_string(record.exit_status) + " (" +
         terminal_text(record.outcome) + ")";
}

// The end text is used for a complete run without findings alone; the other two verdicts end with
// their lists.
std::string verdict_text(const std::string& head, const std::string& end,
                         const std::vector<Finding>& findings, const LeftOut& left_out) {
  const Verdict verdict = verdict_of(findings, left_out);
  if (verdict == Verdict::kComplete) return head + "none, all five files agree" + end + "\n";
  std::string out;
  if (verdict == Verdict::kPartial) {
    out = head + "none, the five files agree, but the run is partial:\n";
  } else {
    out = head + std::to_string(findings.size()) + "\n";
    for (const Finding& f : findings) out += "  " + terminal_text(finding_line(f)) + "\n";
    // Findings take precedence over a partial run in the verdict, so a run with both gets this
    // heading to part the notes below from the findings above.
    if (!left_out.complete()) out += "The run is partial:\n";
  }
  for (const std::string& note : left_out_notes(left_out)) out += "  " + terminal_text(note) + "\n";
  // Indented two columns deeper than the notes, so the commands read as belonging to them.
  for (const std::string& line : failed_command_lines(left_out.failed)) {
    out += "    " + terminal_text(line) + "\n";
  }
  return out;
}

std::string lba_text(uint64_t lba) {
  return std::to_string(lba) + " (0x" + lba_hex(lba) + ")";
}

// The last sector is one before the start of the next zone: for zone 145, 146 * 2097152 - 1 =
// 306184191. The range is that of a full zone, even where a drive ends inside it.
std::string zone_range_text(uint64_t zone) {
  return "zone " + std::to_string(zone) + " (LBA " +
         std::to_string(zone * log_format::kSectorsPerZone) + " to " +
         std::to_string((zone + 1) * log_format::kSectorsPerZone - 1) + ")";
}

// The word for a missing date is meant for people; the JSON pieces check the header themselves and
// write null.
std::string run_date_text(const Summary& summary) {
  const auto& d = summary.header.date;
  if (!d) return "unknown";
  char text[16];
  std::snprintf(text, sizeof(text), "%04d-%02d-%02d", d->year, d->month, d->day);
  return text;
}

std::string run_time_text(const Summary& summary) {
  const auto& t = summary.header.time;
  if (!t) return "unknown";
  char text[16];
  std::snprintf(text, sizeof(text), "%02d:%02d:%02d", t->hour, t->minute, t->second);
  return text;
}

// The halves are looked up separately, so a header with a date but no time gives "2004-02-03
// unknown".
std::string run_date_time_text(const Summary& summary) {
  return run_date_text(summary) + " " + run_time_text(summary);
}

std::string summary_text(const Summary& summary, const std::vector<Finding>& findings) {
  std::string out = "qrxreport: " + terminal_text(summary.dir) + "\n";
  out += field("Drive model:", drive_text(summary.header.model));
  out += field("Drive serial:", drive_text(summary.header.serial));
  out += field("Run:", run_date_time_text(summary));
  if (summary.record) out += field("Run record:", run_record_text(*summary.record));
  out += field("Records:", std::to_string(summary.records));
  out += field("Distinct defects:", std::to_string(summary.distinct));
  out += field("Repeated records:", std::to_string(summary.repeated));
  out += field("Sorted keys:", std::to_string(summary.sorted.size()));
  out += field("Lowest LBA:", summary.lowest_lba ? lba_text(*summary.lowest_lba) : "none");
  out += field("Highest LBA:", summary.highest_lba ? lba_text(*summary.highest_lba) : "none");
  out += "Busiest 1 GB zones (" + std::to_string(log_format::kSectorsPerZone) + " sectors each):\n";
  const std::vector<ZoneCount> busiest = busiest_zones(summary, kBusiestZonesListed);
  // The loop below prints nothing for an empty list, so this line keeps the heading from standing
  // alone.
  if (busiest.empty()) out += "  none\n";
  for (const ZoneCount& z : busiest) {
    out += "  " + zone_range_text(z.zone) + ": " + std::to_string(z.defects) +
           (z.defects == 1 ? " defect\n" : " defects\n");
  }
  // The full stop is passed as the end text and yields "Findings: none, all five files agree." for
  // a complete run.
  return out + verdict_text("Findings: ", ".", findings, left_out(summary));
}

}  // namespace qrxreport
