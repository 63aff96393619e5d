/*
 * Turns pieces of a summary and its findings into JSON text that larger documents insert after a
 * key. No fragment ends with a comma or a line end, so the caller supplies both. Strings from the
 * log go through json_string, which also adds the quotes, while numbers are written bare.
 */
#include "tools/qrxreport/json_parts.h"

#include "tools/qrxreport/escape.h"
#include "tools/qrxreport/log_formats.h"
#include "tools/qrxreport/summary_text.h"

namespace qrxreport {
namespace {

// No default case, so a compiler can warn when an enumerator is added. kFile leaves the switch and
// shares the final return.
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

}  // namespace

std::string json_number_or_null(const std::optional<uint64_t>& value) {
  return value ? std::to_string(*value) : "null";
}

std::string json_finding(const Finding& f) {
  return "{\"file\": " + json_string(f.file) + ", \"where\": \"" + where_name(f.where) +
         "\", \"position\": " + std::to_string(f.position) +
         ", \"column\": " + std::to_string(f.column) + ", \"subject\": " + json_string(f.subject) +
         ", \"expected\": " + json_string(f.expected) + ", \"found\": " + json_string(f.found) +
         ", \"text\": " + json_string(finding_line(f)) + "}";
}

// The indent is that of the line holding the key: with four blanks each finding starts at six and
// the closing bracket at four. An empty list stays "[]" on that line.
std::string json_findings(const std::vector<Finding>& findings, const std::string& indent) {
  std::string out = "[";
  for (size_t k = 0; k < findings.size(); ++k) {
    out += (k == 0 ? "\n" : ",\n") + indent + "  " + json_finding(findings[k]);
  }
  return out + (findings.empty() ? "]" : "\n" + indent + "]");
}

std::string json_drive(const Summary& summary) {
  return "{\"model\": " + json_string(summary.header.model) +
         ", \"serial\": " + json_string(summary.header.serial) + "}";
}

std::string json_run_time(const Summary& summary) {
  // The text is made even when the value is unknown; the flag then discards it, so readers get
  // null and not a placeholder.
  const auto optional_text = [](bool known, const std::string& text) {
    return known ? json_string(text) : std::string("null");
  };
  return "{\"date\": " + optional_text(summary.header.date.has_value(), run_date_text(summary)) +
         ", \"time\": " + optional_text(summary.header.time.has_value(), run_time_text(summary)) +
         "}";
}

std::string json_zones(const std::vector<ZoneCount>& zones) {
  std::string out = "[";
  for (size_t k = 0; k < zones.size(); ++k) {
    if (k != 0) out += ", ";
    out += "{\"zone\": " + std::to_string(zones[k].zone) +
           ", \"first_lba\": " + std::to_string(zones[k].zone * kSectorsPerZone) +
           ", \"defects\": " + std::to_string(zones[k].defects) + "}";
  }
  return out + "]";
}

// LBAs of 48 bits stay exact even in readers that hold numbers as doubles, which are exact up to
// 2^53.
std::string json_numbers(const std::vector<uint64_t>& values) {
  std::string out = "[";
  for (size_t k = 0; k < values.size(); ++k) {
    if (k != 0) out += ", ";
    out += std::to_string(values[k]);
  }
  return out + "]";
}

}  // namespace qrxreport
