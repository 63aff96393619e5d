/*
 * Turns findings into text and limits how many of one kind reach the list. quoted() and
 * shown_line() prepare the values, and finding_line() joins a finished finding into one line.
 * CappedFindings writes to the caller's vector, which must outlive it, and finish() belongs after
 * the last add().
 */
#include "tools/qrxreport/check/findings.h"

#include <string_view>
#include <utility>

namespace qrxreport {

std::string finding_line(const Finding& finding) {
  std::string line = finding.file;
  if (finding.where == Where::kOffset) line += ", offset " + std::to_string(finding.position);
  if (finding.where == Where::kLine) line += ", line " + std::to_string(finding.position);
  if (finding.column != 0) line += ", column " + std::to_string(finding.column);
  return line + ": " + finding.subject + ": expected " + finding.expected + ", found " +
         finding.found;
}

std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string shown_line(const std::string& line) {
  struct LineEnd {
    const char* bytes;
    const char* name;
  };
  // CR LF must stand first: the entry for "\n" would match it too and leave the CR in the text.
  static const LineEnd kEnds[] = {{"\r\n", " + CR LF"}, {"\n", " + LF"}, {"\r", " + CR"}};
  std::string text = line;
  std::string end;
  for (const LineEnd& e : kEnds) {
    if (text.ends_with(e.bytes)) {
      text.resize(text.size() - std::string_view(e.bytes).size());
      end = e.name;
      break;
    }
  }
  size_t blanks = 0;
  while (blanks < text.size() && text[text.size() - 1 - blanks] == ' ') ++blanks;
  // "AB", two blanks and CR LF come out as "AB" + 2 blanks + CR LF.
  text.resize(text.size() - blanks);
  std::string shown = quoted(text);
  if (blanks != 0) shown += " + " + std::to_string(blanks) + (blanks == 1 ? " blank" : " blanks");
  return shown + end;
}

CappedFindings::CappedFindings(std::vector<Finding>* out, std::string file, std::string kind,
                               size_t limit)
    : out_(out), file_(std::move(file)), kind_(std::move(kind)), limit_(limit) {}

void CappedFindings::add(Finding finding) {
  // Dropped findings are counted too, because finish() needs the full number.
  if (seen_++ < limit_) out_->push_back(std::move(finding));
}

void CappedFindings::finish() {
  // With a limit of 10, 13 findings end in "3 more that differ".
  if (seen_ <= limit_) return;
  out_->push_back({file_, Where::kFile, 0, 0, kind_ + " beyond the first " + std::to_string(limit_),
                   "agreement", std::to_string(seen_ - limit_) + " more that differ"});
}

}  // namespace qrxreport
