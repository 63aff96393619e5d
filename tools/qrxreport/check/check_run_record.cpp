// qrxlog-run.json, when it is there: a record of the format and version the report knows, of this
// run: its record count that of defect.bin, its drive's model and serial those of sorted.txt.
#include "tools/log_formats/log_formats.h"
#include "tools/qrxreport/check/check_parts.h"
#include "tools/qrxreport/read/run_record.h"
#include "tools/qrxreport/read/sorted_txt.h"

namespace qrxreport {

void check_run_record(const FileData& file, const FileData& sorted_txt, const Reference& ref,
                      std::vector<Finding>* out) {
  if (!file.present) return;
  RunRecord record;
  std::string problem;
  if (!parse_run_record(file.bytes, &record, &problem)) {
    out->push_back({file.name, Where::kFile, 0, 0, "run record",
                    "format \"" + std::string(kRunRecordFormat) + "\" version " +
                        std::to_string(kRunRecordVersion),
                    problem});
    return;
  }
  if (ref.bin.has_header && record.record_count != ref.bin.count) {
    out->push_back({file.name, Where::kFile, 0, 0, "records.count",
                    std::to_string(ref.bin.count) + " (defect.bin's record count)",
                    record.record_count ? std::to_string(*record.record_count) : "null"});
  }
  const SortedTxtHeader header = parse_sorted_txt_header(split_lines(sorted_txt.bytes));
  const struct {
    const char* field;
    const std::string& in_record;
    const std::string& in_sorted_txt;
  } drive[] = {{"drive.model", record.model, header.model},
               {"drive.serial", record.serial, header.serial}};
  for (const auto& d : drive) {
    if (d.in_record == d.in_sorted_txt) continue;
    out->push_back({file.name, Where::kFile, 0, 0, d.field,
                    quoted(d.in_sorted_txt) + " (sorted.txt's)", quoted(d.in_record)});
  }
}

}  // namespace qrxreport
