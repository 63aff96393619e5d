// Pieces that every JSON document of qrxreport writes the same way.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/qrxreport/check/findings.h"
#include "tools/qrxreport/check/left_out.h"
#include "tools/qrxreport/check/summary.h"

namespace qrxreport {

std::string json_number_or_null(const std::optional<uint64_t>& value);
std::string json_string_or_null(const std::optional<std::string>& text);

// The lines every command's document opens with: "{", then "tool", "command", "format_version"
// and "exit_status", each on its own line ending in a comma.
std::string json_head(const std::string& command, int exit_status);

// {"file", "where", "position", "column", "subject", "expected", "found", "text"}
std::string json_finding(const Finding& finding);
// The findings as an array, one object a line, each line indented by `indent`.
std::string json_findings(const std::vector<Finding>& findings, const std::string& indent);

// "model": ..., "serial": ... as sorted.txt writes them (trailing blanks kept), then
// "model_trimmed": ..., "serial_trimmed": ... as people read them: the members of a drive.
std::string json_drive_members(const std::string& model, const std::string& serial);
// {"model", "serial", "model_trimmed", "serial_trimmed"} and {"date", "time"} of a run's
// sorted.txt.
std::string json_drive(const Summary& summary);
std::string json_run_time(const Summary& summary);

// What a run left out: "complete", "unsorted_records", "defect_dft_left_out" and "left_out" (the
// notes as the text shows them), each on a line of its own after `indent`, ending in a comma.
std::string json_left_out_members(const LeftOut& left_out, const std::string& indent);

// null, or {"exit_status", "outcome", "failed_commands", "unlisted_failed_commands", "failed":
// [{"command", "lba", "commands", "first_record", "last_record", "condition", "words_read",
// "repeats_previous_record", "text"}]}
std::string json_run_record(const std::optional<RunRecord>& record);

// [{"zone", "first_lba", "defects"}, ...]
std::string json_zones(const std::vector<ZoneCount>& zones);

// [1, 2, 3]
std::string json_numbers(const std::vector<uint64_t>& values);
// ["a", "b"]
std::string json_strings(const std::vector<std::string>& texts);

std::string json_bool(bool value);

}  // namespace qrxreport
