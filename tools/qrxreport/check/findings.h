// One disagreement found between the files, and the list the checks fill.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qrxreport {

enum class Where { kFile, kOffset, kLine };

struct Finding {
  std::string file;  // "defect.bin", ...
  Where where = Where::kFile;
  uint64_t position = 0;  // byte offset from 0, or line number from 1
  uint64_t column = 0;    // within a line, from 1; 0 when the finding is about the whole line
  std::string subject;    // what was checked there
  // Values as shown; text taken from the files stands in double quotes and may hold any byte,
  // so every output escapes them for its medium.
  std::string expected;
  std::string found;
};

// "defect.bin, offset 0: record count: expected 5, found 6", or "..., line 4, column 13: ..."
// (raw bytes of the values included).
std::string finding_line(const Finding& finding);

// A text value as findings show it: in double quotes, CR and LF written as \r and \n.
std::string quoted(const std::string& text);

// A line as findings show it: its text quoted up to any trailing blanks, which are counted, and
// its line end named: "Number errors: " + 63 blanks + CR LF.
std::string shown_line(const std::string& line);

// Collects the findings of one kind of repeated check (a record line, a key) and keeps the first
// `limit` of them, so one shifted byte does not print thousands of lines; finish() adds one line
// telling how many more there were.
class CappedFindings {
 public:
  CappedFindings(std::vector<Finding>* out, std::string file, std::string kind, size_t limit = 10);
  void add(Finding finding);
  void finish();

 private:
  std::vector<Finding>* out_;
  std::string file_;
  std::string kind_;
  size_t limit_;
  size_t seen_ = 0;
};

}  // namespace qrxreport
