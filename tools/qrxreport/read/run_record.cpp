/*
 * Turns the JSON bytes of a run record into a RunRecord, or into one line saying why not. Text
 * that is no object and a foreign format or version are turned away first; only then are fields
 * read, by calls that throw when one is missing or mistyped, with a single handler turning the
 * exception into the problem text. Small predicates then sort the failed commands by their parsed
 * fields.
 */
#include "tools/qrxreport/read/run_record.h"

#include <nlohmann/json.hpp>

namespace qrxreport {
namespace {

using nlohmann::json;

constexpr std::string_view kReset = "RECALIBRATE";
constexpr uint64_t kNoDataCode = 0;

// The record writes each byte from 0x80 up as the character of that number (two bytes of
// UTF-8); the report compares and shows the bytes themselves.
std::string file_bytes(const std::string& utf8) {
  // These two lead bytes cover exactly the characters 0x80 to 0xFF.
  constexpr unsigned char kLatin1Leads[] = {0xC2, 0xC3};
  std::string bytes;
  for (size_t k = 0; k < utf8.size(); ++k) {
    const auto c = static_cast<unsigned char>(utf8[k]);
    if ((c == kLatin1Leads[0] || c == kLatin1Leads[1]) && k + 1 < utf8.size()) {
      // The lead gives the top two bits and the next byte the low six: C3 A9 becomes 0xC0 | 0x29 =
      // 0xE9.
      bytes += static_cast<char>((c & 0x03) << 6 | (static_cast<unsigned char>(utf8[++k]) & 0x3F));
    } else {
      bytes += utf8[k];
    }
  }
  return bytes;
}

// A null is a value left out on purpose; a missing key has already thrown in at().
std::optional<uint64_t> number_or_null(const json& value) {
  if (value.is_null()) return std::nullopt;
  return value.get<uint64_t>();
}

// nlohmann's messages open with "[json.exception.type_error.302] ": the reader needs the rest.
std::string reason(const json::exception& e) {
  const std::string what = e.what();
  const size_t end = what.find("] ");
  return end == std::string::npos ? what : what.substr(end + 2);
}

FailedCommand failed_command(const json& entry) {
  FailedCommand f;
  f.command = entry.at("command").get<std::string>();
  f.lba = number_or_null(entry.at("lba"));
  f.commands = entry.at("commands").get<uint64_t>();
  f.first_record = number_or_null(entry.at("first_record"));
  f.last_record = number_or_null(entry.at("last_record"));
  f.code = entry.at("code").get<uint64_t>();
  f.condition = entry.at("condition").get<std::string>();
  f.words_read = entry.at("words_read").get<uint64_t>();
  f.repeats_previous_record = entry.at("repeats_previous_record").get<bool>();
  return f;
}

}  // namespace

bool parse_run_record(const std::vector<uint8_t>& bytes, RunRecord* record, std::string* problem) {
  // With false as the last argument a syntax error gives a discarded value instead of an
  // exception, so this call can stay outside the try.
  const json doc = json::parse(bytes.begin(), bytes.end(), nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    *problem = "text that is not a JSON object";
    return false;
  }
  // A missing key becomes null, so the message below prints "null" for it.
  const json format = doc.value("format", json());
  const json version = doc.value("format_version", json());
  if (format != std::string(kRunRecordFormat) || version != kRunRecordVersion) {
    *problem = "format " + format.dump() + " version " + version.dump();
    return false;
  }
  try {
    // Fields are stored as they are read, so after a false return the record may be partly filled.
    record->exit_status = doc.at("exit_status").get<int64_t>();
    record->outcome = doc.at("outcome").get<std::string>();
    record->record_count = number_or_null(doc.at("records").at("count"));
    record->model = file_bytes(doc.at("drive").at("model").get<std::string>());
    record->serial = file_bytes(doc.at("drive").at("serial").get<std::string>());
    const json& failed = doc.at("failed_commands");
    record->failed.total = failed.at("total").get<uint64_t>();
    record->failed.unlisted = failed.at("unlisted").get<uint64_t>();
    for (const json& entry : failed.at("runs")) {
      // Entries are appended, so the caller passes a fresh record.
      record->failed.listed.push_back(failed_command(entry));
    }
  } catch (const json::exception& e) {
    *problem = "a field missing or of another type: " + reason(e);
    return false;
  }
  return true;
}

bool reads_records(const FailedCommand& failed) {
  return failed.first_record.has_value();
}

bool is_reset(const FailedCommand& failed) {
  return failed.command == kReset;
}

bool ended_without_data(const FailedCommand& failed) {
  return failed.code == kNoDataCode;
}

}  // namespace qrxreport
