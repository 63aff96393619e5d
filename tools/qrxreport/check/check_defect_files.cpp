// defect.bin and defect.txt: sizes, the header lines, and one text line per binary record.
#include <algorithm>

#include "tools/log_formats/log_formats.h"
#include "tools/qrxreport/check/check_parts.h"

namespace qrxreport {
namespace {

// Gives fewer than count bytes, or none, when the file ends early; first_difference then reports
// the first missing byte.
std::string bytes_text(const std::vector<uint8_t>& bytes, size_t offset, size_t count) {
  // Must come before the subtraction below, which would wrap round for an offset past the end.
  if (offset >= bytes.size()) return {};
  const size_t n = std::min(count, bytes.size() - offset);
  return std::string(reinterpret_cast<const char*>(bytes.data() + offset), n);
}

void check_size(const FileData& file, uint64_t expected, const std::string& formula,
                std::vector<Finding>* out) {
  if (file.size == expected) return;
  // The smaller size is where the two part: 50 for a file of 50 bytes that should have 56.
  out->push_back({file.name, Where::kOffset, std::min(file.size, expected), 0, "file size",
                  formula + " = " + std::to_string(expected) + " bytes",
                  std::to_string(file.size) + " bytes"});
}

// Compares one line at its fixed place in the file.
void check_line(const FileData& file, size_t line_no, size_t offset, const std::string& subject,
                const std::string& expected, CappedFindings* sink) {
  // Takes exactly as many bytes as expected has, without looking for a line end. A byte too many
  // earlier in the file therefore shifts this line and the ones after it.
  const std::string found = bytes_text(file.bytes, offset, expected.size());
  const size_t column = first_difference(expected, found);
  if (column == 0) return;
  sink->add(
      {file.name, Where::kLine, line_no, column, subject, shown_line(expected), shown_line(found)});
}

}  // namespace

void check_defect_bin(const FileData& file, const Reference& ref, std::vector<Finding>* out) {
  namespace f = log_format::defect_bin;
  // Without a header there is no record count to work out a size from, so this one finding
  // replaces the size check.
  if (!ref.bin.has_header) {
    out->push_back({file.name, Where::kOffset, file.size, 0, "file size",
                    "at least the " + std::to_string(f::kHeaderBytes) + "-byte header",
                    std::to_string(file.size) + " bytes"});
    return;
  }
  // Three records give 16 + 8 * 3 = 40 bytes.
  check_size(file, f::kHeaderBytes + f::kRecordBytes * ref.bin.count,
             "16 + 8 * " + std::to_string(ref.bin.count) + " (record count at offset 0)", out);
}

void check_defect_txt(const FileData& file, const Reference& ref, std::vector<Finding>* out) {
  namespace f = log_format::defect_txt;
  // Without defect.bin's header only the first two lines of this file are known.
  const bool known = ref.bin.has_header;
  const uint16_t n = ref.bin.count;
  if (known) {
    // Three records give 270 + 45 * 3 = 405 bytes.
    check_size(file, f::kHeaderBytes + f::kRecordLineBytes * n,
               "270 + 45 * " + std::to_string(n) + " (defect.bin's record count)", out);
  }
  const std::string blank_line = std::string(f::kTextColumns, ' ') + "\r\n";
  CappedFindings header(out, file.name, "header lines");
  // The title stands in front of a full blank line, which makes the first line longer than the
  // others by the title's length. That is why the offsets of the next two lines add kTitle.size()
  // once.
  check_line(file, f::kTitleLine, 0, "title line", std::string(f::kTitle) + blank_line, &header);
  check_line(file, f::kBlankLine, f::kTitle.size() + f::kHeaderLineBytes, "blank line", blank_line,
             &header);
  if (known) {
    check_line(file, f::kCountLine, f::kTitle.size() + 2 * f::kHeaderLineBytes,
               "count line (from defect.bin's header)",
               defect_txt_count_line(n, ref.bin.state_marker, ref.bin.step), &header);
  }
  header.finish();

  // Only whole record lines count, and the test keeps the unsigned subtraction from wrapping in a
  // file shorter than its header. 404 bytes give (404 - 270) / 45 = 2 lines, 405 give 3.
  const size_t lines_present = file.bytes.size() < f::kHeaderBytes
                                   ? 0
                                   : (file.bytes.size() - f::kHeaderBytes) / f::kRecordLineBytes;
  // Stops at the shorter of the two lists, so neither is read past its end.
  const size_t compared = std::min(lines_present, ref.bin.records.size());
  CappedFindings records(out, file.name, "record lines");
  for (size_t i = 0; i < compared; ++i) {
    // Record 2 starts at 16 + 8 * 2 = 32 in defect.bin and at 270 + 45 * 2 = 360 in defect.txt;
    // the subject names the first so that both places can be looked up.
    const size_t bin_offset =
        log_format::defect_bin::kHeaderBytes + log_format::defect_bin::kRecordBytes * i;
    check_line(
        file, f::kFirstRecordLine + i, f::kHeaderBytes + f::kRecordLineBytes * i,
        "record " + std::to_string(i) + " (defect.bin offset " + std::to_string(bin_offset) + ")",
        defect_txt_record_line(i, ref.bin.records[i]), &records);
  }
  records.finish();
}

}  // namespace qrxreport
