// The lines of sorted.txt and the run's identity in its header.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qrxreport {

struct TextLine {
  std::string text;   // without its line end
  bool crlf = false;  // ended by CR LF (false: a bare LF, or the file's unended last line)
};

// Splits at every LF; a CR right before it belongs to the line end.
std::vector<TextLine> split_lines(const std::vector<uint8_t>& bytes);

struct RunDate {
  int day = 0, month = 0, year = 0;
};
struct RunTime {
  int hour = 0, minute = 0, second = 0;
};

// "3.2.2004": day and month without leading zeros, a four-digit year.
std::optional<RunDate> parse_run_date(const std::string& text);
// " 9:05:07": the hour in two columns filled with a space, minute and second with two digits.
std::optional<RunTime> parse_run_time(const std::string& text);

struct SortedTxtHeader {
  std::string model;   // the text after "Drive Model: ", as written
  std::string serial;  // the text after "Drive Serial: "
  std::optional<RunDate> date;
  std::optional<RunTime> time;
};

// Whatever of the header the lines hold; fields of missing or malformed lines stay empty.
SortedTxtHeader parse_sorted_txt_header(const std::vector<TextLine>& lines);

// A model or serial as a person reads it: without the blanks that IDENTIFY DEVICE pads it with.
std::string trimmed(const std::string& text);

}  // namespace qrxreport
