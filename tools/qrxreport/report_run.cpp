/*
 * Reads the log files, checks and summarises them, then writes the optional HTML page and one
 * console form of the result. The exit status is settled before anything is written, since the
 * JSON carries it too. The page comes before the console output, so a page that fails leaves `out`
 * empty and puts one line on `err`.
 */
#include "tools/qrxreport/report_run.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "tools/qrxreport/check/checks.h"
#include "tools/qrxreport/check/summary.h"
#include "tools/qrxreport/read/log_files.h"
#include "tools/qrxreport/render/console_view.h"
#include "tools/qrxreport/render/escape.h"
#include "tools/qrxreport/render/html_report.h"
#include "tools/qrxreport/render/json_report.h"
#include "tools/qrxreport/render/summary_text.h"
#include "tools/qrxreport/render/terminal_colours.h"

namespace qrxreport {

int verdict_status(Verdict verdict) {
  switch (verdict) {
    case Verdict::kPartial:
      return exit_status::kPartial;
    case Verdict::kFindings:
      return exit_status::kFindings;
    case Verdict::kComplete:
      break;
  }
  return exit_status::kAgree;
}

int run_report(const ReportOptions& options, std::ostream& out, std::ostream& err) {
  LogFiles files;
  std::string error;
  if (!read_log_files(options.dir, &files, &error)) {
    err << "qrxreport: " << terminal_text(error) << "\n";
    return exit_status::kCannotRead;
  }
  const std::vector<Finding> findings = check_log(files);
  const Summary summary = summarize(files);
  const int status = verdict_status(verdict_of(findings, left_out(summary)));

  if (!options.html_path.empty()) {
    // This has to come before the page is opened: opening truncates the file, and a log file named
    // as the page would be lost.
    if (const std::string input = input_at(files, options.html_path); !input.empty()) {
      err << "qrxreport: the page " << terminal_text(options.html_path) << " would overwrite "
          << terminal_text(input) << ", which it reads\n";
      return exit_status::kCannotRead;
    }
    std::ofstream page(options.html_path, std::ios::binary | std::ios::trunc);
    page << html_report(summary, findings, options.capacity_sectors);
    // Buffered text may reach the disk only on closing, so the stream is tested afterwards; a full
    // disk could otherwise go unnoticed.
    page.close();
    if (!page) {
      err << "qrxreport: cannot write " << terminal_text(options.html_path) << ": "
          << std::strerror(errno) << "\n";
      return exit_status::kCannotRead;
    }
  }
  // tty is tested first and would win over json, but parse_report_options refuses the two
  // together.
  if (options.tty) {
    out << tty_view(console_view(summary, findings, options.capacity_sectors));
  } else {
    out << (options.json ? json_report(summary, findings, status)
                         : summary_text(summary, findings));
  }
  return status;
}

}  // namespace qrxreport
