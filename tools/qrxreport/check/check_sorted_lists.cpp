// sorted.txt and sorted.bin: their counts, their line structure, and their keys against the
// sorted keys of defect.bin.
#include <algorithm>
#include <cstdio>

#include "tools/log_formats/log_formats.h"
#include "tools/qrxreport/check/check_parts.h"
#include "tools/qrxreport/read/sorted_txt.h"

namespace qrxreport {
namespace {

// The value is right-aligned in five columns, so 42 becomes three blanks and "42". The buffer has
// room for seven digits and the closing zero.
std::string count_text(std::string_view prefix, unsigned value) {
  char digits[8];
  std::snprintf(digits, sizeof(digits), "%5u", value);
  return std::string(prefix) + digits;
}

// Builds the line that entry_key takes apart; the two must agree on the columns.
std::string entry_line(size_t index, uint32_t key) {
  char number[8];
  // Entries are numbered from 1, and the number is kept to 16 bits: index 0 prints as 1, index
  // 65535 as 0.
  std::snprintf(number, sizeof(number), "%5u", static_cast<unsigned>((index + 1) & 0xFFFF));
  return number + std::string(log_format::sorted_txt::kEntryLabel) + key_hex(key);
}

// The key of an entry line "%5d  LBA: %08X", when the line has that shape.
bool entry_key(const std::string& line, uint32_t* key) {
  namespace f = log_format::sorted_txt;
  constexpr size_t kKeyColumn = f::kEntryNumberColumns + f::kEntryLabel.size();
  // The exact length is tested first, so the label and the digits below are known to be in range.
  // The number in front of the label is not looked at; expect_line compares it as part of the
  // whole line.
  if (line.size() != kKeyColumn + f::kEntryKeyDigits ||
      line.compare(f::kEntryNumberColumns, f::kEntryLabel.size(), f::kEntryLabel) != 0) {
    return false;
  }
  uint32_t value = 0;
  for (size_t k = kKeyColumn; k < line.size(); ++k) {
    const char c = line[k];
    // Lower-case digits are refused, since %08X writes upper case.
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (digit < 0) return false;
    // Each digit moves the value up four bits: "0000001A" gives 1 * 16 + 10 = 26.
    value = value << 4 | static_cast<uint32_t>(digit);
  }
  *key = value;
  // The caller's key is written only when the whole line fits.
  return true;
}

// line_no counts from 1. A line past the end is compared as empty text, so a missing line draws a
// finding here only when something other than a blank line was expected there.
void expect_line(const std::string& file, const std::vector<TextLine>& lines, size_t line_no,
                 const std::string& subject, const std::string& expected, CappedFindings* sink) {
  const std::string found = line_no <= lines.size() ? lines[line_no - 1].text : std::string();
  const size_t column = first_difference(expected, found);
  if (column == 0) return;
  sink->add({file, Where::kLine, line_no, column, subject, shown_line(expected),
             line_no <= lines.size() ? shown_line(found) : "no such line"});
}

// A header line whose value varies from run to run: only its shape is known.
void expect_shape(const std::string& file, const std::vector<TextLine>& lines, size_t line_no,
                  std::string_view prefix, bool (*value_ok)(const std::string&),
                  const std::string& shape, CappedFindings* sink) {
  if (line_no > lines.size()) return;  // the line count finding tells of missing lines
  const std::string& text = lines[line_no - 1].text;
  // starts_with has to come first: it ensures that the text is long enough for substr. The value
  // alone then goes to value_ok.
  if (text.starts_with(prefix) && value_ok(text.substr(prefix.size()))) return;
  sink->add({file, Where::kLine, line_no, 0, "header line", shape, shown_line(text)});
}

}  // namespace

// Goes from the line count to the line ends, the header and the entries without stopping early, so
// a file with a wrong count still has its other lines checked.
void check_sorted_txt(const FileData& file, const Reference& ref, std::vector<Finding>* out) {
  namespace f = log_format::sorted_txt;
  const std::vector<TextLine> lines = split_lines(file.bytes);
  const size_t s = ref.sorted.size();
  const size_t expected_lines = f::kHeaderLines + s;
  if (lines.size() != expected_lines) {
    out->push_back(
        {file.name, Where::kLine, std::min(lines.size(), expected_lines) + 1, 0, "line count",
         "11 + " + std::to_string(s) +
             " (keys sorted from defect.bin) = " + std::to_string(expected_lines) + " lines",
         std::to_string(lines.size()) + " lines"});
  }

  // Line ends have their own pass and their own limit, since the comparisons below look at the
  // text of a line alone.
  CappedFindings ends(out, file.name, "line ends");
  for (size_t k = 0; k < lines.size(); ++k) {
    if (lines[k].crlf) continue;
    // Only the last line can lack a line feed, and only when the file does not end in one; other
    // lines without CR LF have a bare LF.
    const bool last_unended =
        k + 1 == lines.size() && !file.bytes.empty() && file.bytes.back() != '\n';
    ends.add({file.name, Where::kLine, k + 1, lines[k].text.size() + 1, "line end", "CR LF",
              last_unended ? "end of file" : "LF alone"});
  }
  ends.finish();

  CappedFindings header(out, file.name, "header lines");
  expect_line(file.name, lines, f::kStarsLine, "header line", std::string(f::kStars), &header);
  expect_line(file.name, lines, f::kBannerLine, "header line", std::string(f::kBanner), &header);
  expect_line(file.name, lines, f::kStarsAgainLine, "header line", std::string(f::kStars), &header);
  expect_line(file.name, lines, f::kBlankLine, "header line", "", &header);
  // The lambdas capture nothing because expect_shape takes a plain function pointer.
  expect_shape(
      file.name, lines, f::kDateLine, f::kDatePrefix,
      [](const std::string& v) { return parse_run_date(v).has_value(); },
      "\"File Creation Date: \" and day.month.year", &header);
  expect_shape(
      file.name, lines, f::kTimeLine, f::kTimePrefix,
      [](const std::string& v) { return parse_run_time(v).has_value(); },
      "\"File Creation Time: \" and hh:mm:ss, the hour in two columns", &header);
  expect_shape(
      file.name, lines, f::kModelLine, f::kModelPrefix,
      [](const std::string& v) { return v.size() <= f::kModelMaxChars; },
      "\"Drive Model: \" and at most 38 characters", &header);
  expect_shape(
      file.name, lines, f::kSerialLine, f::kSerialPrefix,
      [](const std::string& v) { return v.size() <= f::kSerialMaxChars; },
      "\"Drive Serial: \" and at most 20 characters", &header);
  // listed_count is capped at the sort's capacity, so this line may rightly show fewer records
  // than defect.bin holds.
  expect_line(file.name, lines, f::kAllDefectsLine, "records read (defect.bin's record count)",
              count_text(f::kAllDefectsPrefix, ref.listed_count), &header);
  expect_line(file.name, lines, f::kSortedDefectsLine, "sorted count (keys sorted from defect.bin)",
              count_text(f::kSortedDefectsPrefix, static_cast<unsigned>(s)), &header);
  // kHeaderLines is both the number of header lines and the number of the last one, a blank line.
  expect_line(file.name, lines, f::kHeaderLines, "header line", "", &header);
  header.finish();

  CappedFindings entries(out, file.name, "entry lines");
  std::vector<PlacedKey> keys;
  // Runs over the lines present, including any beyond the s expected, so that surplus keys still
  // take part in the order check.
  for (size_t k = 0; f::kHeaderLines + k < lines.size(); ++k) {
    const size_t line_no = f::kHeaderLines + k + 1;
    uint32_t key = 0;
    // A line of another shape adds no key, and the order check then compares the keys on either
    // side of it.
    if (entry_key(lines[line_no - 1].text, &key)) keys.push_back({key, Where::kLine, line_no});
    if (k < s) {
      expect_line(file.name, lines, line_no, "sorted key " + std::to_string(k + 1),
                  entry_line(k, ref.sorted[k]), &entries);
    }
  }
  entries.finish();
  // Looks only at the file's own keys, so it can find disorder apart from any mismatch with
  // defect.bin.
  check_ascending(file.name, keys, out);
}

void check_sorted_bin(const FileData& file, const Reference& ref, std::vector<Finding>* out) {
  namespace f = log_format::sorted_bin;
  const std::vector<uint8_t>& bytes = file.bytes;
  // read_le16 does not check its range, so the two count bytes must be known to exist.
  if (bytes.size() < f::kCountBytes) {
    out->push_back({file.name, Where::kOffset, file.size, 0, "file size",
                    "at least the 2-byte count", std::to_string(file.size) + " bytes"});
    return;
  }
  const size_t s = ref.sorted.size();
  const uint16_t count = read_le16(bytes, 0);
  if (count != s) {
    out->push_back({file.name, Where::kOffset, 0, 0, "sorted count",
                    std::to_string(s) + " (keys sorted from defect.bin)", std::to_string(count)});
  }
  // The size is worked out from the file's own count, not from s, which keeps a wrong count apart
  // from a wrong length. A count of 3 asks for 2 + 4 * 3 = 14 bytes.
  const uint64_t expected_size = f::kCountBytes + f::kKeyBytes * uint64_t{count};
  if (file.size != expected_size) {
    out->push_back({file.name, Where::kOffset, std::min(file.size, expected_size), 0, "file size",
                    "2 + 4 * " + std::to_string(count) +
                        " (count at offset 0) = " + std::to_string(expected_size) + " bytes",
                    std::to_string(file.size) + " bytes"});
  }

  CappedFindings mismatches(out, file.name, "keys");
  std::vector<PlacedKey> keys;
  // The bytes present set the end, not the count, and a key cut short is not read: 13 bytes hold
  // two whole keys, as the third would end at 14.
  for (size_t k = 0; f::kCountBytes + f::kKeyBytes * (k + 1) <= bytes.size(); ++k) {
    const size_t offset = f::kCountBytes + f::kKeyBytes * k;
    const uint32_t key = read_le32(bytes, offset);
    keys.push_back({key, Where::kOffset, offset});
    // Keys past the expected ones have nothing to be compared with, but they are already in the
    // list for the order check.
    if (k < s && key != ref.sorted[k]) {
      mismatches.add({file.name, Where::kOffset, offset, 0, "sorted key " + std::to_string(k + 1),
                      key_hex(ref.sorted[k]), key_hex(key)});
    }
  }
  mismatches.finish();
  check_ascending(file.name, keys, out);
}

}  // namespace qrxreport
