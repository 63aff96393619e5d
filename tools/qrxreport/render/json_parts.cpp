/*
 * Writes fragments of JSON as strings, which the callers join into whole documents. Some fragments
 * are complete values (objects, arrays, null); others are runs of members without their braces,
 * and of these the head and the left-out members end in a comma, so another member has to follow
 * them. Text values pass through json_string, which adds the quotes, while numbers and booleans
 * are written bare. Missing values become null instead of a placeholder word.
 */
#include "tools/qrxreport/render/json_parts.h"

#include <utility>

#include "tools/log_formats/log_formats.h"
#include "tools/qrxreport/render/escape.h"
#include "tools/qrxreport/render/json_report.h"
#include "tools/qrxreport/render/summary_text.h"

namespace qrxreport {
namespace {

// The names are part of the document's format, so they are spelled out here and do not follow the
// enumerators. The whole-file case leaves the switch and shares the final return, which also
// covers a value outside the enumeration.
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

std::string json_string_or_null(const std::optional<std::string>& text) {
  return text ? json_string(*text) : std::string("null");
}

// Leaves the object open after a comma: the caller must add at least one more member and then the
// closing brace, or the document is not valid JSON.
std::string json_head(const std::string& command, int exit_status) {
  return "{\n  \"tool\": \"qrxreport\",\n  \"command\": " + json_string(command) +
         ",\n  \"format_version\": " + std::to_string(kJsonFormatVersion) +
         ",\n  \"exit_status\": " + std::to_string(exit_status) + ",\n";
}

// The text member holds the same sentence the other reports show, next to the separate fields it
// is made from, so a reader of the document need not build it again.
std::string json_finding(const Finding& f) {
  return "{\"file\": " + json_string(f.file) + ", \"where\": \"" + where_name(f.where) +
         "\", \"position\": " + std::to_string(f.position) +
         ", \"column\": " + std::to_string(f.column) + ", \"subject\": " + json_string(f.subject) +
         ", \"expected\": " + json_string(f.expected) + ", \"found\": " + json_string(f.found) +
         ", \"text\": " + json_string(finding_line(f)) + "}";
}

std::string json_findings(const std::vector<Finding>& findings, const std::string& indent) {
  std::string out = "[";
  for (size_t k = 0; k < findings.size(); ++k) {
    // The separator goes before each object, a bare line end for the first and a comma with a line
    // end for the others, so no comma trails the last one.
    out += (k == 0 ? "\n" : ",\n") + indent + "  " + json_finding(findings[k]);
  }
  // An empty list closes at once as []; otherwise the bracket gets a line of its own at the
  // caller's indent, two columns left of the objects.
  return out + (findings.empty() ? "]" : "\n" + indent + "]");
}

// Has no braces, so that a caller can place these members among others in a larger object;
// json_drive is the form with braces.
std::string json_drive_members(const std::string& model, const std::string& serial) {
  return "\"model\": " + json_string(model) + ", \"serial\": " + json_string(serial) +
         ", \"model_trimmed\": " + json_string(trimmed(model)) +
         ", \"serial_trimmed\": " + json_string(trimmed(serial));
}

std::string json_drive(const Summary& summary) {
  return "{" + json_drive_members(summary.header.model, summary.header.serial) + "}";
}

std::string json_run_time(const Summary& summary) {
  // The text is built before this is called, even when the header lacks the value. It then reads
  // "unknown", and the flag discards it so that the document gets null.
  const auto known = [](bool present, std::string text) {
    return present ? std::optional<std::string>(std::move(text)) : std::nullopt;
  };
  return "{\"date\": " +
         json_string_or_null(known(summary.header.date.has_value(), run_date_text(summary))) +
         ", \"time\": " +
         json_string_or_null(known(summary.header.time.has_value(), run_time_text(summary))) + "}";
}

// The first line needs the indent as well, so the caller appends this right after a line end.
std::string json_left_out_members(const LeftOut& left_out, const std::string& indent) {
  return indent + "\"complete\": " + json_bool(left_out.complete()) + ",\n" + indent +
         "\"unsorted_records\": " + std::to_string(left_out.unsorted_records()) + ",\n" + indent +
         "\"defect_dft_left_out\": " + json_bool(left_out.no_defect_dft()) + ",\n" + indent +
         "\"left_out\": " + json_strings(left_out_notes(left_out)) + ",\n";
}

std::string json_run_record(const std::optional<RunRecord>& record) {
  if (!record) return "null";
  std::string failed = "[";
  for (size_t k = 0; k < record->failed.listed.size(); ++k) {
    const FailedCommand& f = record->failed.listed[k];
    // The std::string is needed because the next operand is a literal, and two character pointers
    // cannot be added.
    failed += std::string(k == 0 ? "\n" : ",\n") + "    {\"command\": " + json_string(f.command) +
              ", \"lba\": " + json_number_or_null(f.lba) +
              ", \"commands\": " + std::to_string(f.commands) +
              ", \"first_record\": " + json_number_or_null(f.first_record) +
              ", \"last_record\": " + json_number_or_null(f.last_record) +
              ", \"condition\": " + json_string(f.condition) +
              ", \"words_read\": " + std::to_string(f.words_read) +
              ", \"repeats_previous_record\": " + json_bool(f.repeats_previous_record) +
              ", \"text\": " + json_string(failed_command_text(f)) + "}";
  }
  // The indents here are fixed, 4 columns for the objects and 2 for the bracket, which fits a
  // record that is a member of the outermost object.
  failed += record->failed.listed.empty() ? "]" : "\n  ]";
  return "{\"exit_status\": " + std::to_string(record->exit_status) +
         ", \"outcome\": " + json_string(record->outcome) +
         ", \"failed_commands\": " + std::to_string(record->failed.total) +
         ", \"unlisted_failed_commands\": " + std::to_string(record->failed.unlisted) +
         ", \"failed\": " + failed + "}";
}

std::string json_zones(const std::vector<ZoneCount>& zones) {
  std::string out = "[";
  for (size_t k = 0; k < zones.size(); ++k) {
    if (k != 0) out += ", ";
    // A zone's first sector is its number times the zone size: zone 145 with 2097152 sectors to a
    // zone starts at LBA 304087040.
    out += "{\"zone\": " + std::to_string(zones[k].zone) +
           ", \"first_lba\": " + std::to_string(zones[k].zone * log_format::kSectorsPerZone) +
           ", \"defects\": " + std::to_string(zones[k].defects) + "}";
  }
  return out + "]";
}

std::string json_numbers(const std::vector<uint64_t>& values) {
  std::string out = "[";
  for (size_t k = 0; k < values.size(); ++k) {
    if (k != 0) out += ", ";
    out += std::to_string(values[k]);
  }
  return out + "]";
}

// Each text is quoted and escaped on its own, so a comma or quote within a note cannot split it
// into two elements.
std::string json_strings(const std::vector<std::string>& texts) {
  std::string out = "[";
  for (size_t k = 0; k < texts.size(); ++k) {
    if (k != 0) out += ", ";
    out += json_string(texts[k]);
  }
  return out + "]";
}

std::string json_bool(bool value) {
  return value ? "true" : "false";
}

}  // namespace qrxreport
