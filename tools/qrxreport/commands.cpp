/*
 * Carries out a parsed command and turns its outcome into an exit status. command_main parses the
 * arguments and answers bad ones and --help itself; run_command hands the rest to one function per
 * command. compare and archive read run directories through read_checked, which pairs the findings
 * with the summary; compare, archive, history and sync reach archives through open_archive, with
 * write access only where runs are stored. Failures go through fail as one line on the error
 * stream and results go to the output stream; both are parameters, so only command_main is tied to
 * the standard streams.
 */
#include "tools/qrxreport/commands.h"

#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <utility>

#include "tools/qrxreport/archive/archive.h"
#include "tools/qrxreport/archive/archive_compare.h"
#include "tools/qrxreport/archive/archive_history.h"
#include "tools/qrxreport/archive/archive_import.h"
#include "tools/qrxreport/archive/archive_sync.h"
#include "tools/qrxreport/archive/connection_name.h"
#include "tools/qrxreport/check/checks.h"
#include "tools/qrxreport/check/summary.h"
#include "tools/qrxreport/compare/compare_report.h"
#include "tools/qrxreport/read/log_files.h"
#include "tools/qrxreport/render/escape.h"
#include "tools/qrxreport/render/summary_text.h"
#include "tools/qrxreport/report_options.h"
#include "tools/qrxreport/report_run.h"
#include "tools/qrxreport/serve/serve.h"

namespace qrxreport {
namespace {

// A run that is stored ends with the report's status for its verdict: 0, 1 or 3.
namespace archive_status {
constexpr int kCannotStore = 2;
}  // namespace archive_status

namespace sync_status {
constexpr int kCopied = 0;
constexpr int kOtherFindings = 1;
constexpr int kCannotSync = 2;
}  // namespace sync_status

namespace serve_status {
constexpr int kCannotServe = 2;
}  // namespace serve_status

namespace history_status {
constexpr int kListed = 0;
constexpr int kNoSuchDrive = 1;
constexpr int kCannotRead = 2;
}  // namespace history_status

// A run's number in an archive, as history shows it: a positive decimal number.
std::optional<int64_t> run_number(const std::string& text) {
  // 18 digits at most keep stoll from overflowing: the largest, 999999999999999999, is below the
  // int64_t maximum of about 9.2 * 10^18. A 19-digit number is refused even when it would fit.
  constexpr size_t kMostDigits = 18;
  if (text.empty() || text.size() > kMostDigits ||
      text.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  const int64_t number = std::stoll(text);
  // Zeros alone, such as "000", pass the digit test but are no run number; "007" is taken as 7.
  if (number == 0) return std::nullopt;
  return number;
}

// Shared by every command's failure: one line on standard error.
int fail(std::ostream& err, const std::string& message, int status) {
  err << "qrxreport: " << terminal_text(message) << "\n";
  return status;
}

bool read_checked(const std::string& dir, LogFiles* files, CheckedRun* run, std::string* error) {
  // Findings and summary are made from the same bytes in memory, so both describe one state of the
  // files. On false, run is left unfilled.
  if (!read_log_files(dir, files, error)) return false;
  run->findings = check_log(*files);
  run->summary = summarize(*files);
  return true;
}

// The two runs of compare: two run directories, or two runs of an archive by their numbers.
bool read_compared(const CommandOptions& o, CompareResult* result, LogFiles* old_files,
                   LogFiles* new_files, std::string* error) {
  // The operand count alone picks the source: two are directories, three are an archive and two
  // run numbers, as the parser lets no other count through. In the archive form old_files and
  // new_files stay empty.
  if (o.operands.size() == 2) {
    return read_checked(o.operands[0], old_files, &result->old_run, error) &&
           read_checked(o.operands[1], new_files, &result->new_run, error);
  }
  // Messages use the shown form of the connection; the raw operand serves only to open it.
  const std::string db = shown_connection(o.operands[0]);
  const std::unique_ptr<Archive> archive = open_archive(o.operands[0], ArchiveAccess::kRead, error);
  if (!archive) {
    *error = "cannot read " + db + ": " + *error;
    return false;
  }
  const std::pair<const std::string*, CheckedRun*> runs[] = {{&o.operands[1], &result->old_run},
                                                             {&o.operands[2], &result->new_run}};
  for (const auto& [number, run] : runs) {
    const std::optional<int64_t> id = run_number(*number);
    bool found = false;
    if (!id) {
      *error = "not a run number: " + *number;
      return false;
    }
    // A failed read and a run that is not there are told apart: false is a failure to read, true
    // with found still false means that no run has the number.
    if (!archived_checked_run(archive.get(), *id, run, &found, error)) {
      *error = "cannot read " + db + ": " + *error;
      return false;
    }
    if (!found) {
      *error = "no run " + *number + " in " + db;
      return false;
    }
  }
  return true;
}

int compare(const CommandOptions& o, std::ostream& out, std::ostream& err) {
  LogFiles old_files, new_files;
  CompareResult result;
  std::string error;
  if (!read_compared(o, &result, &old_files, &new_files, &error)) {
    return fail(err, error, compare_status::kCannotRead);
  }
  result.same_drive = same_drive(result.old_run.summary, result.new_run.summary);
  // True only when --force made a difference: runs of the same drive are not marked as forced.
  result.forced = !result.same_drive && o.force;
  if (result.same_drive || o.force) {
    result.comparison = compare_runs(result.old_run.summary, result.new_run.summary);
    // Only added defects decide the status; a run that merely lost some ends with kNoNewDefects.
    result.exit_status = result.comparison->added.empty() ? compare_status::kNoNewDefects
                                                          : compare_status::kNewDefects;
  } else {
    result.exit_status = compare_status::kDifferentDrives;
  }
  if (!o.html_path.empty()) {
    // The page must not take the place of one of the files it reports on.
    if (!input_at(old_files, o.html_path).empty() || !input_at(new_files, o.html_path).empty()) {
      return fail(err, "will not write the page over " + o.html_path + ", one of the run's files",
                  compare_status::kCannotRead);
    }
    // The page is written before anything goes to out, so a page that fails leaves no result
    // behind beside the error status.
    std::ofstream page(o.html_path, std::ios::binary | std::ios::trunc);
    page << compare_html(result, o.capacity_sectors);
    // Closing flushes the last buffered bytes, so the stream is tested after it: a full disk may
    // show only here. A file that could not be opened is caught by the same test.
    page.close();
    if (!page) return fail(err, "cannot write " + o.html_path, compare_status::kCannotRead);
  }
  out << (o.json ? compare_json(result) : compare_text(result));
  return result.exit_status;
}

int archive(const CommandOptions& o, std::ostream& out, std::ostream& err) {
  const std::string db = shown_connection(o.operands[0]);
  const std::string& dir = o.operands[1];
  LogFiles files;
  CheckedRun run;
  std::string error;
  if (!read_checked(dir, &files, &run, &error)) {
    return fail(err, error, archive_status::kCannotStore);
  }
  ImportResult result;
  // Opened only after the run has been read, so an unreadable directory leaves the database
  // untouched.
  const std::unique_ptr<Archive> archive =
      open_archive(o.operands[0], ArchiveAccess::kWrite, &error);
  if (!archive ||
      !archive->store(archived_run(files, run.summary, run.findings), &result, &error)) {
    return fail(err, "cannot store " + dir + " in " + db + ": " + error,
                archive_status::kCannotStore);
  }
  out << "qrxreport archive: " << terminal_text(dir)
      << (result.already_stored ? " was already stored in " : " stored in ") << terminal_text(db)
      << " as run " << result.run_id;
  if (!run.findings.empty()) {
    out << ", with " << run.findings.size()
        << (run.findings.size() == 1 ? " finding" : " findings");
  }
  const LeftOut left = left_out(run.summary);
  // Findings outrank what was left out: a run with both is announced with its findings only, in
  // line with the verdict below.
  if (run.findings.empty() && !left.complete()) out << ", a partial run";
  out << "\n";
  // The status comes from the run as just read, so storing the same run twice ends with the same
  // status.
  return verdict_status(verdict_of(run.findings, left));
}

int history(const CommandOptions& o, std::ostream& out, std::ostream& err) {
  const std::string db = shown_connection(o.operands[0]);
  std::string error;
  const std::unique_ptr<Archive> archive =
      open_archive(o.operands[0], ArchiveAccess::kRead, &error);
  if (!archive) return fail(err, "cannot read " + db + ": " + error, history_status::kCannotRead);
  if (o.operands.size() == 1) {
    std::vector<DriveHistory> drives;
    if (!archive->drives(&drives, &error)) {
      return fail(err, "cannot read " + db + ": " + error, history_status::kCannotRead);
    }
    out << (o.json ? drives_json(db, drives, history_status::kListed) : drives_text(db, drives));
    return history_status::kListed;
  }
  const std::string& serial = o.operands[1];
  std::vector<DriveRuns> drives;
  if (!archive->runs_of(serial, &drives, &error)) {
    return fail(err, "cannot read " + db + ": " + error, history_status::kCannotRead);
  }
  const int status = drives.empty() ? history_status::kNoSuchDrive : history_status::kListed;
  out << (o.json ? runs_json(db, serial, drives, status) : runs_text(db, serial, drives));
  return status;
}

std::string sync_counts(const SyncResult& result) {
  return std::to_string(result.added) + " new, " + std::to_string(result.already_there) +
         " already there";
}

int sync(const CommandOptions& o, std::ostream& out, std::ostream& err) {
  const std::string from_name = shown_connection(o.operands[0]);
  const std::string to_name = shown_connection(o.operands[1]);
  std::string error;
  // FROM comes first: when it cannot be read, TO is not opened for writing at all.
  const std::unique_ptr<Archive> from = open_archive(o.operands[0], ArchiveAccess::kRead, &error);
  if (!from) return fail(err, "cannot read " + from_name + ": " + error, sync_status::kCannotSync);
  const std::unique_ptr<Archive> to = open_archive(o.operands[1], ArchiveAccess::kWrite, &error);
  if (!to) return fail(err, "cannot write " + to_name + ": " + error, sync_status::kCannotSync);
  SyncResult result;
  if (!sync_archives(from.get(), to.get(), &result, &error)) {
    // A sync can stop partway, so the message adds the counts reached, such as "(3 new, 1 already
    // there before it)".
    return fail(err,
                "cannot sync " + from_name + " into " + to_name + ": " + error + " (" +
                    sync_counts(result) + " before it)",
                sync_status::kCannotSync);
  }
  // Runs that TO holds with other findings do not make the sync fail; each gets a line, and
  // together they change the status to kOtherFindings.
  for (const ArchivedRun& run : result.other_findings) {
    out << "qrxreport sync: run " << run.digest << " of " << drive_text(run.model) << " serial "
        << drive_text(run.serial) << " is already in " << terminal_text(to_name)
        << " with other findings; left as it is\n";
  }
  out << "qrxreport sync: " << terminal_text(from_name) << " into " << terminal_text(to_name)
      << ": " << sync_counts(result) << "\n";
  return result.other_findings.empty() ? sync_status::kCopied : sync_status::kOtherFindings;
}

int serve(const CommandOptions& o, std::ostream& out, std::ostream& err) {
  std::string host, error;
  int port = 0;
  // An empty address stands for the default. Serving starts only when the address parses, and
  // either failure ends in the same message.
  if (!parse_listen(o.listen.empty() ? kDefaultListen : o.listen, &host, &port, &error) ||
      !serve_archive(o.operands[0], host, port, out, &error)) {
    return fail(err, "cannot serve " + shown_connection(o.operands[0]) + ": " + error,
                serve_status::kCannotServe);
  }
  return 0;
}

}  // namespace

int run_command(const CommandOptions& options, std::ostream& out, std::ostream& err) {
  // History leaves the switch for the return below it, so the function returns a value whatever
  // the command holds, while a compiler can still warn of an enumerator without a case.
  switch (options.command) {
    case Command::kCompare:
      return compare(options, out, err);
    case Command::kArchive:
      return archive(options, out, err);
    case Command::kSync:
      return sync(options, out, err);
    case Command::kServe:
      return serve(options, out, err);
    case Command::kHistory:
      break;
  }
  return history(options, out, err);
}

int command_main(int argc, const char* const* argv) {
  CommandOptions options;
  std::string error;
  if (!parse_command_options(argc, argv, &options, &error)) {
    std::cerr << bad_command_line(error);
    return exit_status::kCannotRead;
  }
  if (options.help) {
    std::cout << report_usage() << commands_usage();
    return 0;
  }
  return run_command(options, std::cout, std::cerr);
}

}  // namespace qrxreport
