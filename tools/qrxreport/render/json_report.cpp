/*
 * Writes the summary and the findings as one JSON object, member by member, in a fixed order with
 * one top-level member to a line or group of lines. Simple values are written here, and the nested
 * ones come from the shared JSON pieces. The exit status is taken from the caller and not worked
 * out from the findings.
 */
#include "tools/qrxreport/render/json_report.h"

#include "tools/log_formats/log_formats.h"
#include "tools/qrxreport/render/escape.h"
#include "tools/qrxreport/render/json_parts.h"
#include "tools/qrxreport/render/summary_text.h"

namespace qrxreport {

std::string json_report(const Summary& summary, const std::vector<Finding>& findings,
                        int exit_status) {
  std::string out = "{\n";
  out += "  \"tool\": \"qrxreport\",\n";
  out += "  \"format_version\": " + std::to_string(kJsonFormatVersion) + ",\n";
  out += "  \"directory\": " + json_string(summary.dir) + ",\n";
  const LeftOut left = left_out(summary);
  // Depends on the findings alone, so a partial run without findings still has true here; the
  // verdict below is what tells it from a complete run.
  out += std::string("  \"agree\": ") + (findings.empty() ? "true" : "false") + ",\n";
  out += "  \"exit_status\": " + std::to_string(exit_status) + ",\n";
  out += "  \"verdict\": \"" + std::string(verdict_name(verdict_of(findings, left))) + "\",\n";
  out += "  \"drive\": " + json_drive(summary) + ",\n";
  out += "  \"run\": " + json_run_time(summary) + ",\n";
  out += "  \"records\": " + std::to_string(summary.records) + ",\n";
  out += "  \"distinct_defects\": " + std::to_string(summary.distinct) + ",\n";
  out += "  \"repeated_records\": " + std::to_string(summary.repeated) + ",\n";
  out += "  \"sorted_keys\": " + std::to_string(summary.sorted.size()) + ",\n";
  // Brings its own indent, commas and line ends, unlike the members around it.
  out += json_left_out_members(left, "  ");
  out += "  \"run_record\": " + json_run_record(summary.record) + ",\n";
  out += "  \"lowest_lba\": " + json_number_or_null(summary.lowest_lba) + ",\n";
  out += "  \"highest_lba\": " + json_number_or_null(summary.highest_lba) + ",\n";
  out += "  \"sectors_per_zone\": " + std::to_string(log_format::kSectorsPerZone) + ",\n";
  // A short selection from the zones that the next member lists in full.
  out += "  \"busiest_zones\": " + json_zones(busiest_zones(summary, kBusiestZonesListed)) + ",\n";
  out += "  \"zones\": " + json_zones(summary.zones) + ",\n";
  out += "  \"steps\": [";
  for (size_t k = 0; k < summary.steps.size(); ++k) {
    if (k != 0) out += ", ";
    out += "{\"step\": " + std::to_string(summary.steps[k].step) +
           ", \"records\": " + std::to_string(summary.steps[k].records) + "}";
  }
  out += "],\n";
  // The last member, so it has no comma; one added after it needs the comma moved here.
  out += "  \"findings\": " + json_findings(findings, "  ") + "\n";
  return out + "}\n";
}

}  // namespace qrxreport
