#include "tools/qrxreport/report_run.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "tools/qrxreport/checks.h"
#include "tools/qrxreport/escape.h"
#include "tools/qrxreport/html_report.h"
#include "tools/qrxreport/json_report.h"
#include "tools/qrxreport/log_files.h"
#include "tools/qrxreport/summary.h"
#include "tools/qrxreport/summary_text.h"

namespace qrxreport {

namespace {

// The file read among `files` that `path` names too (the same device and inode: a link, a
// symlink, another spelling of it), or "" when it names none of them or nothing yet.
std::string input_at(const LogFiles& files, const std::string& path) {
  for (const FileData* file : {&files.defect_bin, &files.defect_txt, &files.sorted_txt,
                               &files.sorted_bin, &files.defect_dft}) {
    if (!file->present) continue;
    const std::filesystem::path input = std::filesystem::path(files.dir) / file->name;
    std::error_code ec;
    if (std::filesystem::equivalent(input, path, ec)) return input.string();
  }
  return "";
}

}  // namespace

int run_report(const ReportOptions& options, std::ostream& out, std::ostream& err) {
  LogFiles files;
  std::string error;
  if (!read_log_files(options.dir, &files, &error)) {
    err << "qrxreport: " << terminal_text(error) << "\n";
    return exit_status::kCannotRead;
  }
  const std::vector<Finding> findings = check_log(files);
  const Summary summary = summarize(files);
  const int status = findings.empty() ? exit_status::kAgree : exit_status::kFindings;

  if (!options.html_path.empty()) {
    if (const std::string input = input_at(files, options.html_path); !input.empty()) {
      err << "qrxreport: the page " << terminal_text(options.html_path) << " would overwrite "
          << terminal_text(input) << ", which it reads\n";
      return exit_status::kCannotRead;
    }
    std::ofstream page(options.html_path, std::ios::binary | std::ios::trunc);
    page << html_report(summary, findings, options.capacity_sectors);
    page.close();
    if (!page) {
      err << "qrxreport: cannot write " << terminal_text(options.html_path) << ": "
          << std::strerror(errno) << "\n";
      return exit_status::kCannotRead;
    }
  }
  out << (options.json ? json_report(summary, findings, status) : summary_text(summary, findings));
  return status;
}

}  // namespace qrxreport
