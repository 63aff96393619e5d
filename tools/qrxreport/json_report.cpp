/*
 * Writes the report of a single run as one JSON document, member by member in a fixed order. The
 * helpers return values without a trailing comma, and json_report adds the keys, the indentation
 * and the separators. Values that may be unknown become null, so the set of keys does not vary
 * with the log. Renaming a key or changing its meaning affects readers that rely on
 * format_version.
 */
#include "tools/qrxreport/json_report.h"

#include "tools/qrxreport/escape.h"
#include "tools/qrxreport/log_formats.h"
#include "tools/qrxreport/summary_text.h"

namespace qrxreport {
namespace {

std::string number_or_null(const std::optional<uint64_t>& value) {
  return value ? std::to_string(*value) : "null";
}

// Serves both "busiest_zones" and "zones", so their entries have the same shape. first_lba is
// derived from the zone number, which spares readers the multiplication.
std::string zone_list(const std::vector<ZoneCount>& zones) {
  std::string out = "[";
  for (size_t k = 0; k < zones.size(); ++k) {
    if (k != 0) out += ", ";
    out += "{\"zone\": " + std::to_string(zones[k].zone) +
           ", \"first_lba\": " + std::to_string(zones[k].zone * kSectorsPerZone) +
           ", \"defects\": " + std::to_string(zones[k].defects) + "}";
  }
  return out + "]";
}

// The result is one of three fixed words, which is why finding_object can put it between quotes
// without escaping.
const char* where_name(Where where) {
  switch (where) {
    case Where::kOffset:
      return "offset";
    case Where::kLine:
      return "line";
    case Where::kFile:
      break;
  }
  return "file";
}

// Gives the finding twice: split into fields for programs, and in "text" as the whole line that
// finding_line makes for people.
std::string finding_object(const Finding& f) {
  return "{\"file\": " + json_string(f.file) + ", \"where\": \"" + where_name(f.where) +
         "\", \"position\": " + std::to_string(f.position) +
         ", \"column\": " + std::to_string(f.column) + ", \"subject\": " + json_string(f.subject) +
         ", \"expected\": " + json_string(f.expected) + ", \"found\": " + json_string(f.found) +
         ", \"text\": " + json_string(finding_line(f)) + "}";
}

}  // namespace

std::string json_report(const Summary& summary, const std::vector<Finding>& findings,
                        int exit_status) {
  // Decides by the header's own flag and not by the text, since the date and time functions are
  // called even when there is no value.
  const auto optional_text = [](bool known, const std::string& text) {
    return known ? json_string(text) : std::string("null");
  };
  std::string out = "{\n";
  out += "  \"tool\": \"qrxreport\",\n";
  out += "  \"format_version\": " + std::to_string(kJsonFormatVersion) + ",\n";
  out += "  \"directory\": " + json_string(summary.dir) + ",\n";
  out += std::string("  \"agree\": ") + (findings.empty() ? "true" : "false") + ",\n";
  // Passed in by the caller and not worked out from the findings, so it can tell of more than
  // agreement.
  out += "  \"exit_status\": " + std::to_string(exit_status) + ",\n";
  out += "  \"drive\": {\"model\": " + json_string(summary.header.model) +
         ", \"serial\": " + json_string(summary.header.serial) + "},\n";
  out += "  \"run\": {\"date\": " +
         optional_text(summary.header.date.has_value(), run_date_text(summary)) +
         ", \"time\": " + optional_text(summary.header.time.has_value(), run_time_text(summary)) +
         "},\n";
  out += "  \"records\": " + std::to_string(summary.records) + ",\n";
  out += "  \"distinct_defects\": " + std::to_string(summary.distinct) + ",\n";
  out += "  \"repeated_records\": " + std::to_string(summary.repeated) + ",\n";
  out += "  \"sorted_keys\": " + std::to_string(summary.sorted.size()) + ",\n";
  out += "  \"lowest_lba\": " + number_or_null(summary.lowest_lba) + ",\n";
  out += "  \"highest_lba\": " + number_or_null(summary.highest_lba) + ",\n";
  out += "  \"sectors_per_zone\": " + std::to_string(kSectorsPerZone) + ",\n";
  // The busiest zones come as a separate list with a limit; the full list follows in the summary's
  // own order.
  out += "  \"busiest_zones\": " + zone_list(busiest_zones(summary, kBusiestZonesListed)) + ",\n";
  out += "  \"zones\": " + zone_list(summary.zones) + ",\n";
  // Separators go before every entry but the first, so no steps gives "[]".
  out += "  \"steps\": [";
  for (size_t k = 0; k < summary.steps.size(); ++k) {
    if (k != 0) out += ", ";
    out += "{\"step\": " + std::to_string(summary.steps[k].step) +
           ", \"records\": " + std::to_string(summary.steps[k].records) + "}";
  }
  out += "],\n";
  out += "  \"findings\": [";
  for (size_t k = 0; k < findings.size(); ++k) {
    // The first finding opens a new line after the bracket and later ones end the line before them
    // with a comma.
    out += (k == 0 ? "\n    " : ",\n    ") + finding_object(findings[k]);
  }
  // Only a list with entries needs the bracket on its own line. This is the last member, so no
  // comma follows.
  out += findings.empty() ? "]\n" : "\n  ]\n";
  return out + "}\n";
}

}  // namespace qrxreport
