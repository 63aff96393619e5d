/*
 * Splits sorted.txt into lines and reads the drive's model, serial, date and time from fixed line
 * numbers of its header. A header line counts only when its prefix matches, and a date or time
 * only when its numbers print back to the very same text. Whatever fails is left empty, without an
 * error.
 */
#include "tools/qrxreport/read/sorted_txt.h"

#include <cstdio>
#include <string_view>

#include "tools/log_formats/log_formats.h"

namespace qrxreport {
namespace {

// Reads "A<sep>B<sep>C" of plain decimal numbers; printing them back with `format` must give
// the text again, which settles widths and leading zeros.
bool parse_three(const std::string& text, const char* format, char sep, int out[3]) {
  size_t pos = 0;
  for (int k = 0; k < 3; ++k) {
    while (k == 0 && pos < text.size() && text[pos] == ' ') ++pos;
    const size_t start = pos;
    long value = 0;
    // Six digits at most keep the value small; a seventh then fails as a wrong separator or in the
    // comparison below.
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - start < 6) {
      value = value * 10 + (text[pos++] - '0');
    }
    if (pos == start) return false;
    out[k] = static_cast<int>(value);
    if (k < 2) {
      if (pos >= text.size() || text[pos] != sep) return false;
      ++pos;
    }
  }
  char again[48];
  // "03.2.2004" prints back as "3.2.2004" and is refused, as is any text after the third number.
  // The blanks skipped above survive only where the format pads: " 9:05:07" passes, " 3.2.2004"
  // does not.
  std::snprintf(again, sizeof(again), format, out[0], out[1], out[2]);
  return text == again;
}

// Line numbers count from 1. The flag tells a line without the prefix from one with nothing after
// it.
std::string after_prefix(const std::vector<TextLine>& lines, size_t line, std::string_view prefix,
                         bool* ok) {
  *ok = line <= lines.size() && lines[line - 1].text.starts_with(prefix);
  return *ok ? lines[line - 1].text.substr(prefix.size()) : std::string();
}

}  // namespace

std::vector<TextLine> split_lines(const std::vector<uint8_t>& bytes) {
  std::vector<TextLine> lines;
  std::string current;
  for (uint8_t byte : bytes) {
    if (byte != '\n') {
      current += static_cast<char>(byte);
      continue;
    }
    const bool crlf = !current.empty() && current.back() == '\r';
    // Only one CR is dropped; an earlier one stays in the text.
    if (crlf) current.pop_back();
    lines.push_back({current, crlf});
    current.clear();
  }
  // A file that ends in LF gets no extra empty line.
  if (!current.empty()) lines.push_back({current, false});
  return lines;
}

std::optional<RunDate> parse_run_date(const std::string& text) {
  int v[3];
  if (!parse_three(text, "%d.%d.%d", '.', v)) return std::nullopt;
  // The lower bound of 1000 is what makes the year four digits long.
  if (v[0] < 1 || v[0] > 31 || v[1] < 1 || v[1] > 12 || v[2] < 1000 || v[2] > 9999) {
    return std::nullopt;
  }
  return RunDate{v[0], v[1], v[2]};
}

std::optional<RunTime> parse_run_time(const std::string& text) {
  int v[3];
  if (!parse_three(text, "%2d:%02d:%02d", ':', v)) return std::nullopt;
  if (v[0] > 23 || v[1] > 59 || v[2] > 59) return std::nullopt;
  return RunTime{v[0], v[1], v[2]};
}

SortedTxtHeader parse_sorted_txt_header(const std::vector<TextLine>& lines) {
  namespace f = log_format::sorted_txt;
  SortedTxtHeader header;
  bool ok = false;
  // The flag goes unread here, since a failed match already gives an empty string.
  header.model = after_prefix(lines, f::kModelLine, f::kModelPrefix, &ok);
  header.serial = after_prefix(lines, f::kSerialLine, f::kSerialPrefix, &ok);
  const std::string date = after_prefix(lines, f::kDateLine, f::kDatePrefix, &ok);
  if (ok) header.date = parse_run_date(date);
  const std::string time = after_prefix(lines, f::kTimeLine, f::kTimePrefix, &ok);
  if (ok) header.time = parse_run_time(time);
  return header;
}

std::string trimmed(const std::string& text) {
  // For all blanks, or no text, the search gives npos, and npos + 1 wraps to 0: the result is
  // empty. Leading blanks stay.
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

}  // namespace qrxreport
