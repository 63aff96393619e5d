/*
 * Builds the terminal report as one string: a line for each header value and count, then the
 * busiest zones, then the findings. Values are formatted by small helpers and lined up by field,
 * and texts that come from the run pass through terminal_text before they are added.
 */
#include "tools/qrxreport/summary_text.h"

#include <cstdio>

#include "tools/qrxreport/defect_records.h"
#include "tools/qrxreport/escape.h"
#include "tools/qrxreport/log_formats.h"

namespace qrxreport {

std::string field(const char* label, const std::string& value) {
  char head[32];
  // Pads the label to 19 columns so the values line up; a longer label, up to the 31 characters
  // that fit, would push its value to the right.
  std::snprintf(head, sizeof(head), "%-19s", label);
  return head + value + "\n";
}

std::string drive_text(const std::string& model_or_serial) {
  return "\"" + terminal_text(trimmed(model_or_serial)) + "\"";
}

std::string lba_text(uint64_t lba) {
  return std::to_string(lba) + " (0x" + lba_hex(lba) + ")";
}

// The range includes both ends: zone 2 runs from 2 * kSectorsPerZone to 3 * kSectorsPerZone - 1.
std::string zone_range_text(uint64_t zone) {
  return "zone " + std::to_string(zone) + " (LBA " + std::to_string(zone * kSectorsPerZone) +
         " to " + std::to_string((zone + 1) * kSectorsPerZone - 1) + ")";
}

std::string run_date_text(const Summary& summary) {
  // The date and the time are tested separately, so run_date_time_text can join a known date with
  // an unknown time.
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

std::string run_date_time_text(const Summary& summary) {
  return run_date_text(summary) + " " + run_time_text(summary);
}

std::string summary_text(const Summary& summary, const std::vector<Finding>& findings) {
  std::string out = "qrxreport: " + terminal_text(summary.dir) + "\n";
  out += field("Drive model:", drive_text(summary.header.model));
  out += field("Drive serial:", drive_text(summary.header.serial));
  out += field("Run:", run_date_time_text(summary));
  out += field("Records:", std::to_string(summary.records));
  out += field("Distinct defects:", std::to_string(summary.distinct));
  out += field("Repeated records:", std::to_string(summary.repeated));
  out += field("Sorted keys:", std::to_string(summary.sorted.size()));
  // Without any defects there is no lowest or highest LBA, and the optional must not be read.
  out += field("Lowest LBA:", summary.lowest_lba ? lba_text(*summary.lowest_lba) : "none");
  out += field("Highest LBA:", summary.highest_lba ? lba_text(*summary.highest_lba) : "none");
  out += "Busiest 1 GB zones (" + std::to_string(kSectorsPerZone) + " sectors each):\n";
  const std::vector<ZoneCount> busiest = busiest_zones(summary, kBusiestZonesListed);
  if (busiest.empty()) out += "  none\n";
  for (const ZoneCount& z : busiest) {
    out += "  " + zone_range_text(z.zone) + ": " + std::to_string(z.defects) +
           (z.defects == 1 ? " defect\n" : " defects\n");
  }
  // Returns early, so the count and the list below are reached only with at least one finding.
  if (findings.empty()) return out + "Findings: none, all five files agree.\n";
  out += "Findings: " + std::to_string(findings.size()) + "\n";
  for (const Finding& f : findings) out += "  " + terminal_text(finding_line(f)) + "\n";
  return out;
}

}  // namespace qrxreport
