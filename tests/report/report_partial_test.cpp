// What a partial run left out, told apart from a complete one: the notes and the failed drive
// commands in words, the run record's own checks on hand-made records, and on qrxsim's runs (a
// log beyond the key table, a run whose reads failed) every output: text, JSON, the page, the
// console view, the archive with its history, and compare.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/report/command_runner.h"
#include "tests/report/damage_cases.h"
#include "tests/report/log_fixture.h"
#include "tests/report/qrxsim_run.h"
#include "tests/support/test_backend.h"
#include "tools/qrxreport/check/checks.h"
#include "tools/qrxreport/check/left_out.h"
#include "tools/qrxreport/read/log_files.h"
#include "tools/qrxreport/check/summary.h"

namespace report_test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using qrxreport::FailedCommand;
using qrxreport::FailedCommands;
using qrxreport::LeftOut;

// Condition numbers as the run record gives them.
constexpr uint64_t kNoData = 0, kUnc = 3, kCorr = 5, kAbrt = 7, kTk0nf = 8, kBusy = 15;

// Builds a failed READ SECTORS entry with no words read. Record r lies at LBA r + 2, so LBA 5 with
// 2 commands covers records 3 to 4 (5 - 2 and 3 + 2 - 1). The arithmetic is unsigned, so lba must
// be at least 2; a read of the log header at LBA 1 has no record numbers and is spelled out by
// hand in the tests.
FailedCommand record_read(uint64_t lba, uint64_t commands, bool repeats) {
  return {"READ SECTORS",
          lba,
          commands,
          lba - 2,
          lba - 2 + commands - 1,
          kUnc,
          "uncorrectable data (UNC)",
          0,
          repeats};
}

// Goes through the limits on both sides: 12000 records fit the key table and 12001 do not, 4000
// keys still give a defect.dft and 4001 do not. The notes are compared as whole vectors, so their
// order and wording count as much as their presence.
TEST(QrxreportLeftOut, NotesTellWhatARunLeftOut) {
  const FailedCommand identify = {"IDENTIFY DEVICE",
                                  std::nullopt,
                                  1,
                                  std::nullopt,
                                  std::nullopt,
                                  kAbrt,
                                  "aborted command (ABRT)",
                                  0,
                                  false};
  // LBA 1 without record numbers is how an entry stands for the log header, which the note then
  // names instead of counting it among the failed record reads.
  const FailedCommand header = {
      "READ SECTORS", 1, 1, std::nullopt, std::nullopt, kUnc, "uncorrectable data (UNC)", 0, false};
  // One entry can stand for several commands: the 2 here becomes "2 drive resets failed", and adds
  // 2 to the total of 4 in the last case.
  const FailedCommand resets = {"RECALIBRATE",
                                std::nullopt,
                                2,
                                std::nullopt,
                                std::nullopt,
                                kTk0nf,
                                "track 0 not found (TK0NF)",
                                0,
                                false};
  // A read that failed its status but delivered its whole sector: 256 words, so its record is its
  // own and does not repeat the one before. It makes the note say how many of the failed reads'
  // records repeat.
  const FailedCommand corrected = {"READ SECTORS",          40,  1,    38, 38, kCorr,
                                   "corrected data (CORR)", 256, false};
  // In LeftOut the first number is the record count, the second the sorted keys, then the failed
  // commands as total, unlisted count and entries. In the case of 8 failed reads, 6 are listed and
  // 2 are not; the note names the first four LBAs and ends in "...", and counts 5 repeats because
  // the corrected read at LBA 40 is not one.
  const struct {
    const char* name;
    LeftOut left_out;
    std::vector<std::string> notes;
  } cases[] = {
      {"nothing: as many records as the key table holds, keys as defect.dft takes",
       {12000, 4000, {}},
       {}},
      {"a record beyond the key table",
       {12001, 4000, {}},
       {"only the first 12000 of 12001 records have their keys sorted"}},
      {"more keys than defect.dft takes",
       {4001, 4001, {}},
       {"no defect.dft: 4001 keys sorted, more than 4000"}},
      {"reads whose records repeat the one before",
       {300, 258, FailedCommands{3, 0, {record_read(5, 2, true), record_read(1000, 1, true)}}},
       {"3 reads failed (LBA 5-6, 1000): their records repeat the one before"}},
      {"one read, some corrected, more than the note names, some unlisted",
       {300, 258,
        FailedCommands{8,
                       2,
                       {record_read(5, 1, true), record_read(9, 1, true), record_read(20, 1, true),
                        record_read(30, 1, true), corrected, record_read(50, 1, true)}}},
       {"8 reads failed (LBA 5, 9, 20, 30, ...): 5 of their records repeat the one before"}},
      {"a single read",
       {7, 5, FailedCommands{1, 0, {record_read(5, 1, true)}}},
       {"a read failed (LBA 5): its record repeats the one before"}},
      {"the identity, the header and the resets, with a key table overrun",
       {12001, 4000, FailedCommands{4, 0, {resets, identify, header}}},
       {"only the first 12000 of 12001 records have their keys sorted",
        "2 drive resets failed, IDENTIFY DEVICE failed: aborted command (ABRT), the log header "
        "read (LBA 1) failed: uncorrectable data (UNC)"}},
  };
  // Notes, complete() and the verdict must agree: a run without notes is complete, and one note is
  // enough to make it partial. The empty findings list passed to verdict_of leaves the outcome to
  // what was left out.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(qrxreport::left_out_notes(c.left_out), c.notes);
    EXPECT_EQ(c.left_out.complete(), c.notes.empty());
    const qrxreport::Verdict verdict = qrxreport::verdict_of({}, c.left_out);
    EXPECT_EQ(verdict,
              c.notes.empty() ? qrxreport::Verdict::kComplete : qrxreport::Verdict::kPartial);
    // Findings come first, however complete the run.
    EXPECT_EQ(qrxreport::verdict_of({qrxreport::Finding{}}, c.left_out),
              qrxreport::Verdict::kFindings);
  }
}

// Covers the choices the wording depends on: one LBA or a range, no data or part of a sector, a
// repeated record or not, the header, and a command without an LBA.
TEST(QrxreportLeftOut, FailedCommandsInWords) {
  // A sector of which 100 words arrived. With a count between 0 and 256 the text gives "100 of 256
  // words", where 0 gives "no data".
  FailedCommand short_read = record_read(9, 1, false);
  short_read.words_read = 100;
  // All 256 words arrived, so the text ends after the condition, with no word count and no remark
  // about a repeated record.
  const FailedCommand corrected = {"READ SECTORS",          40,  1,    38, 38, kCorr,
                                   "corrected data (CORR)", 256, false};
  const struct {
    FailedCommand failed;
    std::string text;
  } cases[] = {
      {record_read(5, 2, true),
       "READ SECTORS of LBA 5-6 (records 3-4): uncorrectable data (UNC), no data; each record "
       "repeats the one before"},
      {record_read(1000, 1, true),
       "READ SECTORS of LBA 1000 (record 998): uncorrectable data (UNC), no data; the record "
       "repeats the one before"},
      {short_read, "READ SECTORS of LBA 9 (record 7): uncorrectable data (UNC), 100 of 256 words"},
      {corrected, "READ SECTORS of LBA 40 (record 38): corrected data (CORR)"},
      {{"READ SECTORS", 1, 1, std::nullopt, std::nullopt, kNoData, "no data", 0, false},
       "READ SECTORS of LBA 1 (the log header): no data"},
      {{"RECALIBRATE", std::nullopt, 3, std::nullopt, std::nullopt, kBusy, "busy", 0, false},
       "RECALIBRATE, 3 times: busy"},
  };
  // In the lines compared after this loop, the total of 5 is made up of one entry standing for 2
  // commands and 3 unlisted ones, so the extra line says 3 and not 4, which counting entries would
  // give.
  for (const auto& c : cases) EXPECT_EQ(qrxreport::failed_command_text(c.failed), c.text);
  // The record lists at most so many entries and counts the rest.
  EXPECT_EQ(qrxreport::failed_command_lines({5, 3, {record_read(5, 2, true)}}),
            (std::vector<std::string>{cases[0].text,
                                      "and 3 more that the run record has no room to list"}));
}

// A run record holding the fields the report reads, as the program writes them.
std::string record_text(const std::string& count, const std::string& model,
                        const std::string& failed_runs = "[]", int total = 0) {
  // The count goes in as raw JSON text, so a caller can pass "null" as well as a number; the model
  // is not escaped, so it must hold no quotes or backslashes. A total other than 0 also switches
  // the exit status to 9 and the outcome to "read with errors", which keeps the three fields
  // consistent.
  return "{\"format\": \"qrxlog-run\", \"format_version\": 1, \"exit_status\": " +
         std::string(total == 0 ? "0" : "9") + ", \"outcome\": \"" +
         (total == 0 ? "complete" : "read with errors") + "\", \"drive\": {\"model\": \"" + model +
         "\", \"serial\": \"FX123456            \"}, \"records\": {\"count\": " + count +
         "}, \"failed_commands\": {\"total\": " + std::to_string(total) +
         ", \"unlisted\": 0, \"runs\": " + failed_runs + "}}\n";
}

// Puts a hand-made run record beside five files rendered from the base run, then reads and checks
// the directory as a whole. The five files agree with one another, so a finding can come only from
// the record.
class QrxreportRunRecord : public ::testing::Test {
 protected:
  // The findings and the summary of the base run with `record` beside it.
  std::vector<std::string> findings_with(const std::string& record, qrxreport::Summary* summary) {
    // The files are rendered here rather than taken from a simulated run, so a case costs little
    // and the record is the one thing that varies.
    FixtureRun run;
    run.records = base_records();
    write_files(dir(), render(run));
    write_bytes(dir() / "qrxlog-run.json", record);
    qrxreport::LogFiles files;
    std::string error;
    // An EXPECT because gtest's ASSERT macros return without a value and cannot be used in a
    // function that returns one. After a failed read the function goes on, and the error text is
    // in the test's output.
    EXPECT_TRUE(qrxreport::read_log_files(dir().string(), &files, &error)) << error;
    *summary = qrxreport::summarize(files);
    std::vector<std::string> lines;
    for (const auto& f : qrxreport::check_log(files)) lines.push_back(qrxreport::finding_line(f));
    return lines;
  }
  // The cases of one test share this directory and overwrite the same record file; gtest builds a
  // new fixture object, and with it a new scratch directory, for the next test.
  fs::path dir() const { return scratch_.path() / "defects"; }
  test_support::ScratchDir scratch_;
};

// The trailing blanks are part of the value: the record's model is compared with the one in
// sorted.txt in its padded form, so trimming this string would draw a drive.model finding.
constexpr const char* kModel = "FIXTURE DRIVE MODEL                   ";

// Separates two kinds of bad record. One that cannot be understood is refused whole, with one
// finding that starts with the shared prefix; one that is well formed but disagrees with the files
// is kept, and the field that differs is reported.
TEST_F(QrxreportRunRecord, ARecordOfThisRunIsReadAndAnyOtherRefused) {
  const std::string refused =
      "qrxlog-run.json: run record: expected format \"qrxlog-run\" version 1, found ";
  // In the second case the record holds the UTF-8 pair C3 A9, which is code point E9, and the
  // finding shows the single byte E9: the reader turns the text back into the drive's bytes before
  // comparing. The two count cases, 300 and null, give a finding against the 7 records of
  // defect.bin without the record being refused.
  const struct {
    const char* name;
    std::string record;
    std::vector<std::string> findings;  // none: the record is read
  } cases[] = {
      {"the run's own record", record_text("7", kModel), {}},
      {"a byte from 0x80 up, as the program writes it",
       record_text("7", "FIXTURE DRIVE MODEL                 \xC3\xA9 "),
       {"qrxlog-run.json: drive.model: expected \"FIXTURE DRIVE MODEL                   \" "
        "(sorted.txt's), found \"FIXTURE DRIVE MODEL                 \xE9 \""}},
      {"not JSON", "{\"format\": ", {refused + "text that is not a JSON object"}},
      {"another format",
       "{\"format\": \"other\", \"format_version\": 1}",
       {refused + "format \"other\" version 1"}},
      {"a later version",
       "{\"format\": \"qrxlog-run\", \"format_version\": 2}",
       {refused + "format \"qrxlog-run\" version 2"}},
      {"a field missing",
       "{\"format\": \"qrxlog-run\", \"format_version\": 1, \"exit_status\": 0}",
       {refused + "a field missing or of another type: key 'outcome' not found"}},
      {"another run's count",
       record_text("300", kModel),
       {"qrxlog-run.json: records.count: expected 7 (defect.bin's record count), found 300"}},
      {"a run that ended before the count",
       record_text("null", kModel),
       {"qrxlog-run.json: records.count: expected 7 (defect.bin's record count), found null"}},
  };
  // The findings are compared in full, so an accepted record with one wrong field must not draw a
  // second finding for another field.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    qrxreport::Summary summary;
    EXPECT_EQ(findings_with(c.record, &summary), c.findings);
    // A refused record says nothing about the run; a record of another run is read, but the
    // finding already says it does not belong.
    const bool read = c.findings.empty() || !c.findings[0].starts_with(refused);
    // Ties the finding to the summary: the record is absent exactly in the cases whose first
    // finding has the refusal prefix, and a null count still leaves it present.
    EXPECT_EQ(summary.record.has_value(), read);
  }
}

// Failed reads reported by a valid record are not findings; they reach the user through the
// left-out notes instead. The fields follow from LBA 5: record 5 - 2 = 3, code 3 is kUnc, and
// error 64 is the 0x40 that the simulated run further down uses for the same failure.
TEST_F(QrxreportRunRecord, FailedReadsOfTheRecordMakeTheRunPartial) {
  const std::string failed_runs =
      "[{\"command\": \"READ SECTORS\", \"opcode\": 32, \"lba\": 5, \"commands\": 1, "
      "\"first_record\": 3, \"last_record\": 3, \"status\": 81, \"error\": 64, \"code\": 3, "
      "\"condition\": \"uncorrectable data (UNC)\", \"words_read\": 0, "
      "\"repeats_previous_record\": true}]";
  qrxreport::Summary summary;
  EXPECT_EQ(findings_with(record_text("7", kModel, failed_runs, 1), &summary),
            std::vector<std::string>{});
  // Must be fatal, since the next line dereferences the optional. The status 9 there comes from
  // record_text, which writes it because the total passed is 1.
  ASSERT_TRUE(summary.record.has_value());
  EXPECT_EQ(summary.record->exit_status, 9);
  EXPECT_EQ(qrxreport::left_out_notes(qrxreport::left_out(summary)),
            std::vector<std::string>{"a read failed (LBA 5): its record repeats the one before"});
  // Without the record, the same five files are complete, as an older program's run.
  fs::remove(dir() / "qrxlog-run.json");
  // Runs the whole report on what remains: the status is 0 and the "Run record:" line is gone, so
  // a missing record is neither a finding nor a reason to call the run partial.
  const CommandResult r = qrxreport_in_process({dir().string()});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.out.ends_with("Findings: none, all five files agree.\n")) << r.out;
  EXPECT_EQ(r.out.find("Run record:"), std::string::npos);
}

// Three qrxsim runs of one drive, made once: complete, beyond the key table, with failed reads.
class QrxreportPartialRuns : public ::testing::Test {
 protected:
  // Runs once for the suite, because the tests share the three runs. They must leave the defects
  // directories as they are; the pages and the archive they write go beside them, so the tests can
  // run in any order.
  static void SetUpTestSuite() {
    scratch_ = new test_support::ScratchDir;
    // The step of 40961 keeps the records distinct: the last is 0x100 + 40961 * 12000 = 491532256,
    // well within 32 bits, so no two keys meet by wrapping. Repeats would lower the distinct count
    // of 12001 that the tests expect.
    std::vector<FixtureRecord> beyond;
    for (uint64_t k = 0; k < kBeyondRecords; ++k) beyond.push_back({0x100 + 40961 * k, 1});
    const std::vector<FixtureRecord> few = base_records();
    run_qrxsim(run("complete"), &few);
    run_qrxsim(run("beyond"), &beyond);
    // LBA 5 holds record 3: its read fails and its record repeats record 2.
    run_qrxsim(run("failed"), &few, "--drive-error-lba 5:0x40", kReadWithErrors);
  }
  // The pointer is cleared so that it does not dangle if the suite is set up again, as when gtest
  // repeats the tests.
  static void TearDownTestSuite() {
    delete scratch_;
    scratch_ = nullptr;
  }
  // Directory of one run. The log files are in its "defects" subdirectory, which defects() gives
  // as the string passed to qrxreport.
  static fs::path run(const std::string& name) { return scratch_->path() / name; }
  static std::string defects(const std::string& name) { return (run(name) / "defects").string(); }

  // One more than the key table holds, so exactly one record stays unsorted. The 12000 keys that
  // are sorted also exceed the 4000 defect.dft takes, so this one run yields both notes.
  static constexpr uint64_t kBeyondRecords = 12001;
  static constexpr int kReadWithErrors = 9;
  // The exit status of qrxreport for a run whose files agree but which left something out. It
  // differs from 0 for a complete run, 1 for findings or new defects, and 2 for unreadable input
  // or wrong usage.
  static constexpr int kPartial = 3;
  static test_support::ScratchDir* scratch_;
};
// A static data member that is not inline needs this definition outside the class; it stays null
// until SetUpTestSuite fills it.
test_support::ScratchDir* QrxreportPartialRuns::scratch_ = nullptr;

// Listed in the order the report gives them, since the JSON tests compare the whole array.
const char* const kBeyondNotes[] = {"only the first 12000 of 12001 records have their keys sorted",
                                    "no defect.dft: 12000 keys sorted, more than 4000"};
const char* const kFailedNote = "a read failed (LBA 5): its record repeats the one before";
// The longer line for the same failure as kFailedNote. The text report, the page and the JSON
// record give both, while the console view and the history give the note alone.
const char* const kFailedCommand =
    "READ SECTORS of LBA 5 (record 3): uncorrectable data (UNC), no data; the record repeats the "
    "one before";

// The verdict is matched as the end of the output, so nothing may follow the notes. Notes are
// indented by two blanks, and the failed command by four, under the note it explains.
TEST_F(QrxreportPartialRuns, TextSaysWhatWasLeftOutAndTheStatusIsPartial) {
  const struct {
    const char* run;
    int status;
    std::string verdict;
  } cases[] = {
      {"complete", 0, "Findings: none, all five files agree.\n"},
      {"beyond", kPartial,
       "Findings: none, the five files agree, but the run is partial:\n  " +
           std::string(kBeyondNotes[0]) + "\n  " + kBeyondNotes[1] + "\n"},
      {"failed", kPartial,
       "Findings: none, the five files agree, but the run is partial:\n  " +
           std::string(kFailedNote) + "\n    " + kFailedCommand + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.run);
    const CommandResult r = qrxreport_in_process({defects(c.run)});
    EXPECT_EQ(r.status, c.status);
    EXPECT_TRUE(r.out.ends_with(c.verdict)) << r.out;
    EXPECT_NE(r.out.find("Drive model:       \"FIXTURE DRIVE MODEL\"\n"
                         "Drive serial:      \"FX123456\"\n"),
              std::string::npos);
  }
  // The run record says 9 while qrxreport itself returned 3 in the loop above: the first is how
  // the logging run ended, the second is the report's own judgement.
  EXPECT_NE(qrxreport_in_process({defects("failed")})
                .out.find("Run record:        exit status 9 (read with errors)\n"),
            std::string::npos);
  // The executable ends with the same status.
  EXPECT_EQ(run_shell(shell_quoted(qrxreport_executable()) + " " + shell_quoted(defects("beyond")) +
                      " > /dev/null"),
            kPartial);
}

// Fixes the JSON fields other programs would read. In the run beyond the table the numbers must
// add up: 12001 records less 12000 keys leaves 1 unsorted record, and 12000 keys leave out
// defect.dft.
TEST_F(QrxreportPartialRuns, JsonSaysWhatWasLeftOut) {
  const json beyond = json::parse(qrxreport_in_process({defects("beyond"), "--json"}).out);
  EXPECT_EQ(beyond["format_version"], 2);
  EXPECT_EQ(beyond["exit_status"], kPartial);
  EXPECT_EQ(beyond["agree"], true);
  EXPECT_EQ(beyond["verdict"], "partial");
  EXPECT_EQ(beyond["complete"], false);
  EXPECT_EQ(beyond["records"], kBeyondRecords);
  EXPECT_EQ(beyond["sorted_keys"], 12000);
  EXPECT_EQ(beyond["unsorted_records"], 1);
  EXPECT_EQ(beyond["defect_dft_left_out"], true);
  EXPECT_EQ(beyond["left_out"], json(kBeyondNotes));
  EXPECT_EQ(beyond["run_record"]["failed_commands"], 0);

  // Here no record is beyond the table and defect.dft exists, so the failed read by itself makes
  // the verdict partial.
  const json failed = json::parse(qrxreport_in_process({defects("failed"), "--json"}).out);
  EXPECT_EQ(failed["verdict"], "partial");
  EXPECT_EQ(failed["unsorted_records"], 0);
  EXPECT_EQ(failed["defect_dft_left_out"], false);
  EXPECT_EQ(failed["left_out"], json::array({kFailedNote}));
  // nlohmann turns a braced list of pairs that start with a string into an object. The comparison
  // below is of the whole run_record, so an added, missing or renamed field fails the test.
  const json failed_read = {{"command", "READ SECTORS"},
                            {"lba", 5},
                            {"commands", 1},
                            {"first_record", 3},
                            {"last_record", 3},
                            {"condition", "uncorrectable data (UNC)"},
                            {"words_read", 0},
                            {"repeats_previous_record", true},
                            {"text", kFailedCommand}};
  EXPECT_EQ(failed["run_record"], json({{"exit_status", kReadWithErrors},
                                        {"outcome", "read with errors"},
                                        {"failed_commands", 1},
                                        {"unlisted_failed_commands", 0},
                                        {"failed", json::array({failed_read})}}));
  // The model is given twice: with the drive's padding, for an exact comparison, and trimmed, for
  // display.
  EXPECT_EQ(failed["drive"]["model"], "FIXTURE DRIVE MODEL                   ");
  EXPECT_EQ(failed["drive"]["model_trimmed"], "FIXTURE DRIVE MODEL");
  EXPECT_EQ(failed["drive"]["serial_trimmed"], "FX123456");

  const json complete = json::parse(qrxreport_in_process({defects("complete"), "--json"}).out);
  EXPECT_EQ(complete["verdict"], "complete");
  EXPECT_EQ(complete["complete"], true);
  // An empty array, not null or a missing field, so a reader can loop over left_out without a
  // special case.
  EXPECT_EQ(complete["left_out"], json::array());
}

// The status line and the list must go together: a complete run has no element with the id
// "left-out", and a partial one has it with its items.
TEST_F(QrxreportPartialRuns, PageSaysWhatWasLeftOut) {
  const struct {
    const char* run;
    std::string status;
    std::vector<std::string> listed;
  } cases[] = {
      {"complete", "<p class=\"status agree\" id=\"status\">All five files agree.</p>", {}},
      {"beyond",
       "<p class=\"status partial\" id=\"status\">The five files agree, but the run is "
       "partial.</p>",
       {kBeyondNotes[0], kBeyondNotes[1]}},
      {"failed",
       "<p class=\"status partial\" id=\"status\">The five files agree, but the run is "
       "partial.</p>",
       {kFailedNote, kFailedCommand}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.run);
    const fs::path page = run(c.run) / "page.html";
    qrxreport_in_process({defects(c.run), "--html", page.string()});
    const std::string html = read_bytes(page);
    EXPECT_NE(html.find(c.status), std::string::npos);
    EXPECT_EQ(html.find("id=\"left-out\"") != std::string::npos, !c.listed.empty());
    for (const std::string& item : c.listed) {
      // The note must close its own list item before the failed command starts another, since no
      // nested markup may come between the tags. The texts hold no characters that HTML needs
      // escaped, so they can be searched for as they are.
      EXPECT_NE(html.find("<li>" + item + "</li>"), std::string::npos) << item;
    }
    EXPECT_NE(html.find("<span class=\"mono\" id=\"model\">FIXTURE DRIVE MODEL</span>"),
              std::string::npos);
  }
}

// The counts show what a failed read costs. Record 3 repeats record 2 instead of bringing its own
// defect, so against the complete run distinct falls from 6 to 5, repeated rises from 1 to 2, and
// sorted keys fall from 5 to 4. The empty string that ends each list proves that no further note
// follows.
TEST_F(QrxreportPartialRuns, ConsoleSaysWhatWasLeftOut) {
  const struct {
    const char* run;
    int status;
    std::vector<std::string> lines;  // the third line on
  } cases[] = {
      {"complete",
       0,
       {"Run 2004-02-03 09:05:07  Records 7  Distinct 6  Repeated 1",
        "Files: all five agree. Sorted keys 5.", ""}},
      {"beyond",
       kPartial,
       {"Run 2004-02-03 09:05:07  Records 12001  Distinct 12001  Repeated 0",
        "Files: the five agree, but the run is partial. Sorted keys 12000.",
        "  " + std::string(kBeyondNotes[0]), "  " + std::string(kBeyondNotes[1]), ""}},
      {"failed",
       kPartial,
       {"Run 2004-02-03 09:05:07  Records 7  Distinct 5  Repeated 2",
        "Files: the five agree, but the run is partial. Sorted keys 4.",
        "  " + std::string(kFailedNote), ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.run);
    const CommandResult r = qrxreport_in_process({defects(c.run), "--tty"});
    EXPECT_EQ(r.status, c.status);
    std::vector<std::string> lines;
    std::istringstream text(r.out);
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    // Has to stop the test when the output is too short, because the range built below would
    // otherwise run past the end of the vector.
    ASSERT_GE(lines.size(), 2 + c.lines.size());
    EXPECT_EQ(lines[1], "Drive \"FIXTURE DRIVE MODEL\" serial \"FX123456\"");
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.begin() + 2 + c.lines.size()),
              c.lines);
  }
}

// Being partial does not keep a run out of the archive: the import returns 3, yet the run gets its
// number. Asking for the history later returns 0, whatever the listed runs left out.
TEST_F(QrxreportPartialRuns, ArchiveKeepsWhatWasLeftOutAndHistoryShowsIt) {
  const std::string db = (scratch_->path() / "runs.db").string();
  // The run numbers 1 to 3 expected below need an archive that starts out empty.
  fs::remove(db);
  const struct {
    const char* run;
    int status;
    const char* said;
  } imports[] = {{"complete", 0, " as run 1\n"},
                 {"beyond", kPartial, " as run 2, a partial run\n"},
                 {"failed", kPartial, " as run 3, a partial run\n"}};
  for (const auto& i : imports) {
    SCOPED_TRACE(i.run);
    const CommandResult r = qrxreport_in_process({"archive", db, defects(i.run)});
    EXPECT_EQ(r.status, i.status);
    EXPECT_TRUE(r.out.ends_with(i.said)) << r.out;
  }
  // Growth counts the defects that the run just before did not have, not the difference of the
  // totals. Run 2 shares none with run 1, so it shows +12001 and not 11995. Run 3 shows +5
  // although run 1 held those five, because run 2 did not.
  const CommandResult text = qrxreport_in_process({"history", db, "FX123456"});
  EXPECT_EQ(text.status, 0);
  EXPECT_NE(
      text.out.find("Drive \"FIXTURE DRIVE MODEL\" serial \"FX123456\": 3 runs\n"
                    "  Run     Date and time         Records  Distinct   Growth  Files\n"
                    "  1       2004-02-03 09:05:07        7         6        -  agree\n"
                    "  2       2004-02-03 09:05:07    12001     12001   +12001  agree, partial\n"
                    "          " +
                    std::string(kBeyondNotes[0]) + "\n          " + kBeyondNotes[1] +
                    "\n"
                    "  3       2004-02-03 09:05:07        7         5       +5  agree, partial\n"
                    "          " +
                    kFailedNote + "\n"),
      std::string::npos)
      << text.out;
  const json doc = json::parse(qrxreport_in_process({"history", db, "FX123456", "--json"}).out);
  const json& runs = doc["drives"][0]["runs"];
  // Fatal, because indexing a const json array past its end is undefined behaviour in nlohmann.
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0]["complete"], true);
  EXPECT_EQ(runs[0]["failed_commands"], 0);
  EXPECT_EQ(runs[1]["complete"], false);
  EXPECT_EQ(runs[1]["left_out"], json(kBeyondNotes));
  EXPECT_EQ(runs[2]["failed_commands"], 1);
  EXPECT_EQ(runs[2]["left_out"], json::array({kFailedNote}));
  EXPECT_EQ(doc["drives"][0]["serial_trimmed"], "FX123456");
}

// The status of compare depends on new defects alone. The five distinct defects of the failed run
// are not in the run beyond the table, so the first pair gives 1; partial runs do not turn that
// into 3.
TEST_F(QrxreportPartialRuns, CompareShowsWhatEitherRunLeftOut) {
  const CommandResult r = qrxreport_in_process({"compare", defects("beyond"), defects("failed")});
  EXPECT_EQ(r.status, 1);  // new defects
  EXPECT_NE(r.out.find("Findings in OLD:   none, the five files agree, but the run is partial:\n"
                       "  " +
                       std::string(kBeyondNotes[0]) + "\n  " + kBeyondNotes[1] +
                       "\n"
                       "Findings in NEW:   none, the five files agree, but the run is partial:\n"
                       "  " +
                       kFailedNote + "\n    " + kFailedCommand + "\n"),
            std::string::npos)
      << r.out;
  // What a run left out does not change the status: the failed run's defects are all in the
  // complete one, so none is new.
  const CommandResult none_new =
      qrxreport_in_process({"compare", defects("complete"), defects("failed")});
  EXPECT_EQ(none_new.status, 0);
  EXPECT_NE(none_new.out.find("Findings in OLD:   none, all five files agree\n"
                              "Findings in NEW:   none, the five files agree, but the run is "
                              "partial:\n"),
            std::string::npos)
      << none_new.out;

  // The "old" and "new" objects carry the same fields as the report of a single run, so the
  // complete side has them too, with an empty left_out.
  const json doc = json::parse(
      qrxreport_in_process({"compare", defects("complete"), defects("beyond"), "--json"}).out);
  EXPECT_EQ(doc["old"]["complete"], true);
  EXPECT_EQ(doc["old"]["left_out"], json::array());
  EXPECT_EQ(doc["new"]["complete"], false);
  EXPECT_EQ(doc["new"]["unsorted_records"], 1);
  EXPECT_EQ(doc["new"]["left_out"], json(kBeyondNotes));
  EXPECT_EQ(doc["new"]["drive"]["model_trimmed"], "FIXTURE DRIVE MODEL");

  const fs::path page = scratch_->path() / "compare.html";
  qrxreport_in_process(
      {"compare", defects("complete"), defects("failed"), "--html", page.string()});
  const std::string html = read_bytes(page);
  // The row has a cell for both runs: the complete one says in words that nothing was left out,
  // and the partial one holds the list, whose id starts with "new-" to tell the sides apart.
  EXPECT_NE(html.find("<tr><td>Left out</td><td>nothing, the run is complete</td><td><ul "
                      "class=\"left-out\" id=\"new-left-out\">\n<li>" +
                      std::string(kFailedNote) + "</li>"),
            std::string::npos)
      << html;
}

}  // namespace
}  // namespace report_test
