// qrxreport compare on hand-made runs: what is new, gone and unchanged, the zones that grew, the
// time between the runs, the exit statuses, the JSON document, the page and the command line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/report/command_runner.h"
#include "tests/report/log_fixture.h"
#include "tests/support/test_backend.h"
#include "tools/qrxreport/command_line.h"

namespace report_test {
namespace {

namespace fs = std::filesystem;
// Sectors per 1 GB zone, 2097152; the LBAs in the expected outputs are multiples of it plus a
// small offset, such as 3 * 2097152 + 10 = 6291466.
constexpr uint64_t kZone = uint64_t{1} << 21;

// OLD has five defects; NEW lost the one in zone 1, repeats one, and has five new ones: two in
// zone 3 (2 -> 4), one in zone 6, two in zone 9.
FixtureRun old_run() {
  // The date and time stay at the fixture's defaults, 2004-02-03 09:05:07, from which the expected
  // time spans are counted.
  FixtureRun run;
  run.records = {{5, 1}, {7, 1}, {kZone + 1, 2}, {3 * kZone + 2, 2}, {3 * kZone + 9, 2}};
  return run;
}

FixtureRun new_run() {
  FixtureRun run;
  // Ten records but nine distinct defects, since LBA 7 is there twice. A repeat must not count as
  // a new defect or as growth of zone 0.
  run.records = {{5, 1},
                 {7, 1},
                 {7, 1},
                 {3 * kZone + 2},
                 {3 * kZone + 9},
                 {3 * kZone + 10},
                 {3 * kZone + 11, 4},
                 {6 * kZone, 4},
                 {9 * kZone, 4},
                 {9 * kZone + 1, 4}};
  // From 3 February to 7 March 2004 is 26 + 7 = 33 days, as that February has 29, and from
  // 09:05:07 to 13:10:12 is 04:05:05.
  run.day = 7;
  run.month = 3;
  run.hour = 13;
  run.minute = 10;
  run.second = 12;
  return run;
}

// The runs live in the directories "old" and "new" of the scratch directory. A test writes both
// before it calls compare(), and may rewrite "new" to compare again with the same old run.
class QrxreportCompare : public ::testing::Test {
 protected:
  void write(const std::string& name, const FixtureRun& run) {
    write_files(scratch_.path() / name, render(run));
  }
  void write_both() {
    write("old", old_run());
    write("new", new_run());
  }
  // Runs the command inside the test process, with `extra` placed after the two operands.
  CommandResult compare(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"compare", old_dir(), new_dir()};
    args.insert(args.end(), extra.begin(), extra.end());
    return qrxreport_in_process(args);
  }
  std::string old_dir() const { return (scratch_.path() / "old").string(); }
  std::string new_dir() const { return (scratch_.path() / "new").string(); }
  test_support::ScratchDir scratch_;
};

TEST_F(QrxreportCompare, TextListsNewGoneUnchangedGrownZonesAndTheTimeBetween) {
  write_both();
  const CommandResult r = compare();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "");
  // The whole output is compared, which also fixes the order of the zones: the largest growth
  // first, and zone 3 before zone 9 where both grew by 2. Zone 1 is not among them, as it only
  // lost a defect.
  EXPECT_EQ(r.out, "qrxreport compare: " + old_dir() + " -> " + new_dir() +
                       "\n"
                       "Drive model:       \"FIXTURE DRIVE MODEL\"\n"
                       "Drive serial:      \"FX123456\"\n"
                       "Old run:           2004-02-03 09:05:07, 5 distinct defects (" +
                       old_dir() +
                       ")\n"
                       "New run:           2004-03-07 13:10:12, 9 distinct defects (" +
                       new_dir() +
                       ")\n"
                       "Findings in OLD:   none, all five files agree\n"
                       "Findings in NEW:   none, all five files agree\n"
                       "Time between:      33 days 04:05:05\n"
                       "New defects:       5\n"
                       "  LBA 6291466 (0x00000060000A), zone 3\n"
                       "  LBA 6291467 (0x00000060000B), zone 3\n"
                       "  LBA 12582912 (0x000000C00000), zone 6\n"
                       "  LBA 18874368 (0x000001200000), zone 9\n"
                       "  LBA 18874369 (0x000001200001), zone 9\n"
                       "Gone defects:      1\n"
                       "  LBA 2097153 (0x000000200001), zone 1\n"
                       "Unchanged:         4\n"
                       "Grown 1 GB zones (2097152 sectors each):\n"
                       "  zone 3 (LBA 6291456 to 8388607): 2 -> 4 (+2)\n"
                       "  zone 9 (LBA 18874368 to 20971519): 0 -> 2 (+2)\n"
                       "  zone 6 (LBA 12582912 to 14680063): 0 -> 1 (+1)\n");
}

TEST_F(QrxreportCompare, ExitStatusTellsNewDefectsNoneUnreadableAndDifferentDrives) {
  FixtureRun other_serial = new_run();
  // Padded with blanks to 20 characters, so that this serial differs in its text and not just in
  // its padding.
  other_serial.serial = "FX999999            ";
  FixtureRun other_model = new_run();
  other_model.model = "ANOTHER MODEL                         ";
  FixtureRun other_padding = new_run();
  // The same serial without its trailing blanks. Model and serial are compared as written, so this
  // counts as another drive, and the output has to explain a difference that the eye would miss.
  other_padding.serial = "FX123456";
  FixtureRun gone_only = old_run();
  // Takes away 3 * kZone + 9 and adds nothing: a defect that is gone does not raise the exit
  // status.
  gone_only.records.pop_back();
  const struct {
    const char* name;
    FixtureRun newer;
    std::vector<std::string> options;
    int status;
    std::string says;
  } cases[] = {
      {"the same run again", old_run(), {}, 0, "New defects:       0\n"},
      {"a defect gone, none new", gone_only, {}, 0, "Gone defects:      1\n"},
      {"new defects", new_run(), {}, 1, "New defects:       5\n"},
      {"another serial",
       other_serial,
       {},
       3,
       "Not compared: the runs are of different drives (--force compares them).\n"},
      {"another model", other_model, {}, 3, "  NEW model \"ANOTHER MODEL"},
      {"the serial padded otherwise",
       other_padding,
       {},
       3,
       "  NEW model \"FIXTURE DRIVE MODEL\", serial \"FX123456\"\n"
       "  (as written, they differ in trailing blanks)\n"},
      {"another serial, forced",
       other_serial,
       {"--force"},
       1,
       "Compared because of --force.\nTime between:"},
  };
  write("old", old_run());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write("new", c.newer);
    const CommandResult r = compare(c.options);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    // A refused comparison must not print any result that could be taken for one.
    if (c.status == 3) {
      EXPECT_EQ(r.out.find("New defects:"), std::string::npos);
    }
  }

  // "new" still holds the run with the other serial, which without --force would give 3. Status 2
  // shows that an unreadable file is reported before the drives are compared, and nothing goes to
  // standard output.
  fs::remove(scratch_.path() / "new" / "sorted.txt");
  const CommandResult unreadable = compare();
  EXPECT_EQ(unreadable.status, 2);
  EXPECT_EQ(unreadable.out, "");
  EXPECT_EQ(unreadable.err, "qrxreport: cannot read " + new_dir() + "/sorted.txt: no such file\n");
}

TEST_F(QrxreportCompare, FindingsInEitherRunAreShownAndTheComparisonGoesOn) {
  write_both();
  std::string bin = read_bytes(scratch_.path() / "new" / "sorted.bin");
  // Bytes 0 and 1 hold the count, so byte 2 is the low byte of the first key, and 05 00 00 00
  // turns into 06 00 00 00.
  bin[2] = 0x06;  // the first key, 5, becomes 6
  write_bytes(scratch_.path() / "new" / "sorted.bin", bin);
  const CommandResult r = compare();
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("Findings in OLD:   none, all five files agree\n"
                       "Findings in NEW:   1\n"
                       "  sorted.bin, offset 2: sorted key 1: expected 00000005, found 00000006\n"
                       "Time between:"),
            std::string::npos)
      << r.out;
  // Still 5: if the comparison took its keys from the damaged sorted.bin, LBA 6 would be a sixth
  // new defect.
  EXPECT_NE(r.out.find("New defects:       5\n"), std::string::npos);
}

TEST_F(QrxreportCompare, TimeBetweenTheRuns) {
  FixtureRun a = old_run(), b = old_run();
  const struct {
    const char* name;
    int day, month, year, hour;
    // Each case changes only the fields listed; minute and second stay equal, so the spans come
    // out as whole hours or days.
    std::string shown;
  } cases[] = {
      {"an hour later", 3, 2, 2004, 10, "Time between:      01:00:00\n"},
      {"over a leap day", 1, 3, 2004, 9, "Time between:      27 days 00:00:00\n"},
      {"a year of 366 days", 3, 2, 2005, 9, "Time between:      366 days 00:00:00\n"},
      {"NEW earlier", 2, 2, 2004, 9,
       "Time between:      1 day 00:00:00, NEW is earlier than OLD\n"},
  };
  write("old", a);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    b.day = c.day;
    b.month = c.month;
    b.year = c.year;
    b.hour = c.hour;
    write("new", b);
    EXPECT_NE(compare().out.find(c.shown), std::string::npos) << compare().out;
  }
  // A date line that holds no date: the time is unknown, the rest is compared.
  std::string text = read_bytes(scratch_.path() / "new" / "sorted.txt");
  // The label "File Creation Date: " is 20 characters long, so this overwrites the first character
  // of the date and leaves the file's length as it was.
  text.replace(text.find("File Creation Date: ") + 20, 1, "x");
  write_bytes(scratch_.path() / "new" / "sorted.txt", text);
  const CommandResult r = compare({"--json"});
  // JSON shows an unknown time as null, not 0, which would mean two runs at the same moment.
  EXPECT_NE(r.out.find("\"seconds_between\": null"), std::string::npos) << r.out;
  EXPECT_NE(compare().out.find("Time between:      unknown (a run's date or time line holds "
                               "none)\n"),
            std::string::npos);
}

TEST_F(QrxreportCompare, JsonDocumentHoldsBothRunsAndTheDifference) {
  write_both();
  const CommandResult r = compare({"--json"});
  EXPECT_EQ(r.status, 1);
  // A range-for over a braced list needs a single element type. The second part is a std::string
  // sum, so the plain literals are wrapped to match it.
  for (const std::string& part : {
           std::string("\"tool\": \"qrxreport\",\n  \"command\": \"compare\",\n"
                       "  \"format_version\": 2,\n  \"exit_status\": 1,\n"
                       "  \"same_drive\": true,\n  \"forced\": false,\n  \"compared\": true,\n"),
           "\"old\": {\n    \"directory\": \"" + old_dir() + "\",\n    \"agree\": true,\n",
           std::string("\"run\": {\"date\": \"2004-03-07\", \"time\": \"13:10:12\"},\n"
                       "    \"records\": 10,\n    \"distinct_defects\": 9,\n"
                       "    \"complete\": true,\n    \"unsorted_records\": 0,\n"
                       "    \"defect_dft_left_out\": false,\n    \"left_out\": [],\n"
                       "    \"findings\": []\n  }"),
           std::string("\"seconds_between\": 2865905,\n"),
           std::string("\"new_defects\": [6291466, 6291467, 12582912, 18874368, 18874369],\n"),
           std::string("\"gone_defects\": [2097153],\n"),
           std::string("\"unchanged_defects\": 4,\n"),
           std::string("\"grown_zones\": [{\"zone\": 3, \"first_lba\": 6291456, \"old_defects\": "
                       "2, \"new_defects\": 4, \"growth\": 2}, {\"zone\": 9, \"first_lba\": "
                       "18874368, \"old_defects\": 0, \"new_defects\": 2, \"growth\": 2}, "
                       "{\"zone\": 6, \"first_lba\": 12582912, \"old_defects\": 0, "
                       "\"new_defects\": 1, \"growth\": 1}]\n}\n"),
       }) {
    EXPECT_NE(r.out.find(part), std::string::npos) << part << "\nin\n" << r.out;
  }

  FixtureRun other = new_run();
  other.serial = "FX999999            ";
  write("new", other);
  const CommandResult different = compare({"--json"});
  EXPECT_EQ(different.status, 3);
  // The results are null and not empty lists or 0, so a program reading them cannot mistake "not
  // compared" for "nothing new". The serial keeps its trailing blanks.
  for (const char* part :
       {"\"exit_status\": 3", "\"same_drive\": false", "\"compared\": false",
        "\"new_defects\": null", "\"gone_defects\": null", "\"unchanged_defects\": null",
        "\"grown_zones\": null", "\"serial\": \"FX999999            \""}) {
    EXPECT_NE(different.out.find(part), std::string::npos) << part;
  }
}

TEST_F(QrxreportCompare, PageMarksTheCellsOfNewDefects) {
  write_both();
  const std::string page_path = (scratch_.path() / "compare.html").string();
  EXPECT_EQ(compare({"--html", page_path}).status, 1);
  const std::string page = read_bytes(page_path);
  // The search text has no closing quote, so it finds "zone" and "zone added" alike: zones 0 to 9,
  // where 9 is the highest zone with a defect. No --capacity is given here. The marked ones are
  // zones 3, 6 and 9.
  EXPECT_EQ(count_of(page, "<rect class=\"zone"), 10u);
  EXPECT_EQ(count_of(page, "<rect class=\"zone added\""), 3u);
  // Zone 0 counts 2 although LBA 7 is recorded twice, and zone 1, whose only defect is gone, is
  // drawn as an unmarked cell with 0.
  for (const char* cell : {"data-zone=\"3\" data-zones=\"1\" data-count=\"4\" data-added=\"2\"",
                           "data-zone=\"6\" data-zones=\"1\" data-count=\"1\" data-added=\"1\"",
                           "data-zone=\"9\" data-zones=\"1\" data-count=\"2\" data-added=\"2\"",
                           "data-zone=\"0\" data-zones=\"1\" data-count=\"2\" data-added=\"0\"",
                           "data-zone=\"1\" data-zones=\"1\" data-count=\"0\" data-added=\"0\""}) {
    EXPECT_NE(page.find(cell), std::string::npos) << cell;
  }
  EXPECT_NE(page.find("id=\"status\">5 new defects since the old run.</p>"), std::string::npos);
  EXPECT_NE(page.find("<ol class=\"defect-list\" id=\"gone-defects\">\n<li>2097153 "
                      "(0x000000200001)</li>\n</ol>"),
            std::string::npos);
  // The page has to work as a single file with nothing loaded from elsewhere. The bare "//"
  // catches any web address, even one that is never fetched.
  for (const char* outside : {"<script", "<link", "src=", "href=", "@import", "url(http", "//"}) {
    EXPECT_EQ(page.find(outside), std::string::npos) << outside;
  }
}

TEST_F(QrxreportCompare, PageNeverReplacesOneOfTheRunsFiles) {
  write_both();
  // defect.txt is one of the files that compare reads, so writing the page there would destroy the
  // log. The bytes are compared afterwards because the error alone does not prove that the file
  // was left alone.
  const std::string target = new_dir() + "/defect.txt";
  const std::string before = read_bytes(target);
  const CommandResult r = compare({"--html", target});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "qrxreport: will not write the page over " + target + ", one of the run's files\n");
  EXPECT_EQ(read_bytes(target), before);
}

// Needs no fixture, as parsing only looks at the arguments; the paths in the table do not have to
// exist.
TEST(QrxreportCommandLine, CommandsTakeTheirOwnOptionsAndOperands) {
  const struct {
    std::vector<const char*> args;
    std::string error;  // empty: parses
  } cases[] = {
      {{"compare", "a", "b", "--json", "--force", "--html", "p.html", "--capacity", "100"}, ""},
      {{"compare", "a"}, "compare takes OLD_DIR NEW_DIR or DB OLD_RUN NEW_RUN, given 1 operand"},
      {{"compare", "db", "1", "2", "--json"}, ""},
      {{"compare", "a", "b", "c", "d"},
       "compare takes OLD_DIR NEW_DIR or DB OLD_RUN NEW_RUN, given 4 operands"},
      {{"compare", "a", "b", "--capacity", "0"},
       "--capacity '0' is not a sector count from 1 to 2^48"},
      {{"compare", "a", "b", "--html"}, "--html needs a value"},
      {{"archive", "db", "dir"}, ""},
      {{"archive", "db", "dir", "--json"}, "archive takes no option --json"},
      {{"archive", "db"}, "archive takes DB DIR, given 1 operand"},
      {{"history", "db"}, ""},
      {{"history", "db", "SERIAL", "--json"}, ""},
      {{"history"}, "history takes DB [SERIAL], given 0 operands"},
      {{"history", "db", "--force"}, "history takes no option --force"},
      {{"history", "--help"}, ""},
      {{"sync", "a.db", "postgresql://"}, ""},
      {{"sync", "a.db"}, "sync takes FROM TO, given 1 operand"},
      {{"sync", "a.db", "b.db", "--json"}, "sync takes no option --json"},
      {{"serve", "a.db", "--listen", "127.0.0.1:0"}, ""},
      {{"serve", "a.db", "--listen"}, "--listen needs a value"},
      {{"serve", "a.db", "b.db"}, "serve takes DB, given 2 operands"},
      {{"history", "db", "--listen", "x:1"}, "history takes no option --listen"},
      // An empty path would be the current directory, or for SQLite a temporary database.
      {{"compare", "", "b"}, "compare: an empty path names no file"},
      {{"compare", "a", ""}, "compare: an empty path names no file"},
      {{"compare", "a", "b", "--html", ""}, "--html: an empty path names no file"},
      {{"archive", "", "dir"}, "archive: an empty path names no file"},
      {{"archive", "db", ""}, "archive: an empty path names no file"},
      {{"history", ""}, "history: an empty path names no file"},
      {{"history", "db", ""}, ""},  // a serial, not a path
  };
  for (const auto& c : cases) {
    // The program name goes in front, as in a real argv, and the command follows at index 1.
    std::vector<const char*> argv = {"qrxreport"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    qrxreport::CommandOptions o;
    std::string error;
    SCOPED_TRACE(c.args.size() > 1 ? c.args[1] : c.args[0]);
    EXPECT_EQ(
        qrxreport::parse_command_options(static_cast<int>(argv.size()), argv.data(), &o, &error),
        c.error.empty());
    // On success the message must also stay empty, so both the result and the text are checked in
    // every case.
    EXPECT_EQ(error, c.error);
  }
  // A first argument that is no command name gives no value; "defects" is the name the browser
  // test passes as a plain operand to the report options.
  EXPECT_FALSE(qrxreport::command_named("defects").has_value());
  EXPECT_EQ(qrxreport::command_named("history"), qrxreport::Command::kHistory);
}

}  // namespace
}  // namespace report_test
