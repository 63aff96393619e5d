/*
 * Writes the comparison as plain text. compare_text first gives what holds with or without a
 * Comparison: the directories, the drives, the two runs and the findings in each. It then either
 * stops with the reason or goes on to the differences. Directory names pass through terminal_text
 * and drive names through drive_text before they are printed.
 */
#include "tools/qrxreport/compare/compare_report.h"

#include "tools/log_formats/log_formats.h"
#include "tools/qrxreport/read/run_time.h"
#include "tools/qrxreport/render/escape.h"
#include "tools/qrxreport/render/summary_text.h"

namespace qrxreport {
namespace {

std::string drive_line(const Summary& s) {
  return "model " + drive_text(s.header.model) + ", serial " + drive_text(s.header.serial);
}

std::string run_line(const Summary& s) {
  return run_date_time_text(s) + ", " + std::to_string(s.distinct) +
         (s.distinct == 1 ? " distinct defect (" : " distinct defects (") + terminal_text(s.dir) +
         ")";
}

// Takes a row with an empty value from field so that the label is laid out like the other rows,
// then lets verdict_text continue that line. pop_back removes exactly one character, so field has
// to end its row with a single newline.
std::string findings_text(const char* label, const CheckedRun& run) {
  std::string head = field(label, "");
  head.pop_back();  // the line end: the verdict follows on the same line
  return verdict_text(head, "", run.findings, left_out(run.summary));
}

// The first row holds the count, and the defects follow in the order of the vector. An empty list
// still prints its row, with 0.
std::string lba_list(const char* label, const std::vector<uint64_t>& lbas) {
  std::string out = field(label, std::to_string(lbas.size()));
  for (uint64_t lba : lbas) {
    out +=
        "  LBA " + lba_text(lba) + ", zone " + std::to_string(lba >> log_format::kZoneShift) + "\n";
  }
  return out;
}

}  // namespace

std::string compare_text(const CompareResult& r) {
  const Summary& before = r.old_run.summary;
  const Summary& after = r.new_run.summary;
  std::string out =
      "qrxreport compare: " + terminal_text(before.dir) + " -> " + terminal_text(after.dir) + "\n";
  // For the same drive one pair of rows is enough, and the new run's header supplies it.
  if (r.same_drive) {
    out += field("Drive model:", drive_text(after.header.model));
    out += field("Drive serial:", drive_text(after.header.serial));
  } else {
    out += "Different drives:\n";
    out += "  OLD " + drive_line(before) + "\n";
    out += "  NEW " + drive_line(after) + "\n";
    // Two drives judged different can still print the same line. Without the note the reader would
    // see OLD and NEW alike under "Different drives".
    if (drive_line(before) == drive_line(after)) {
      out += "  (as written, they differ in trailing blanks)\n";
    }
  }
  out += field("Old run:", run_line(before));
  out += field("New run:", run_line(after));
  out += findings_text("Findings in OLD:", r.old_run);
  out += findings_text("Findings in NEW:", r.new_run);
  // Must come before the dereference below: from here on a Comparison is present.
  if (!r.comparison) {
    return out + "Not compared: the runs are of different drives (--force compares them).\n";
  }
  const Comparison& c = *r.comparison;
  if (r.forced) out += "Compared because of --force.\n";
  out += field("Time between:", between_runs_text(c.seconds_between));
  out += lba_list("New defects:", c.added);
  out += lba_list("Gone defects:", c.gone);
  out += field("Unchanged:", std::to_string(c.unchanged));
  out += "Grown 1 GB zones (" + std::to_string(log_format::kSectorsPerZone) + " sectors each):\n";
  if (c.grown_zones.empty()) out += "  none\n";
  // The plus sign is fixed text, so the list is expected to hold only zones whose count rose.
  for (const GrownZone& z : c.grown_zones) {
    out += "  " + zone_range_text(z.zone) + ": " + std::to_string(z.old_defects) + " -> " +
           std::to_string(z.new_defects) + " (+" + std::to_string(z.growth()) + ")\n";
  }
  return out;
}

}  // namespace qrxreport
