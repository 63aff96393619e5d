// qrxreport archive and history on hand-made runs: runs stored once with their findings, the
// history with its growth, the schema and its upgrade from version 1, one transaction per import,
// and databases that are damaged, not archives or read-only, which are refused and left as they
// were.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/report/archive_version1.h"
#include "tests/report/archive_version2.h"
#include "tests/report/command_runner.h"
#include "tests/report/log_fixture.h"
#include "tests/support/test_backend.h"

namespace report_test {
namespace {

namespace fs = std::filesystem;

// Opens a database directly, for what the test sets up or looks at.
class Db {
 public:
  explicit Db(const fs::path& path) { sqlite3_open(path.c_str(), &db_); }
  // Closes the connection at the end of the statement when the object is a temporary, as in
  // Db(db()).exec(...), so the command run next finds no handle of the test's on the file.
  ~Db() { sqlite3_close(db_); }
  // Takes several statements in one string, as the old archives' scripts need; rows() compiles
  // just the first statement of its text.
  void exec(const std::string& sql) {
    char* message = nullptr;
    ASSERT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK)
        << (message != nullptr ? message : "") << "\n"
        << sql;
  }
  // Every row of a query, its columns joined by '|', NULL shown as "NULL".
  std::vector<std::string> rows(const std::string& sql) {
    std::vector<std::string> out;
    sqlite3_stmt* s = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr), SQLITE_OK) << sql;
    // A query that does not compile leaves the statement null: the failure is already recorded,
    // the loop is skipped, finalizing null does nothing, and the result is empty.
    while (s != nullptr && sqlite3_step(s) == SQLITE_ROW) {
      std::string row;
      for (int c = 0; c < sqlite3_column_count(s); ++c) {
        // SQLite converts numbers to text here, which is why the tests compare counts and versions
        // with strings such as "3".
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, c));
        row += (c == 0 ? "" : "|") + std::string(text != nullptr ? text : "NULL");
      }
      out.push_back(row);
    }
    sqlite3_finalize(s);
    return out;
  }

 private:
  sqlite3* db_ = nullptr;
};

// Three runs of one drive: 3 defects, then 5 (2 new), then 4 (1 new, 2 gone).
FixtureRun run_of(int day, std::vector<uint64_t> lbas) {
  // Model, serial, month, year and time of day keep their defaults, so these runs belong to the
  // same drive and differ in time by their day alone.
  FixtureRun run;
  for (uint64_t lba : lbas) run.records.push_back({lba, 1});
  run.day = day;
  return run;
}

const FixtureRun kFirst = run_of(3, {100, 200, 300});
const FixtureRun kSecond = run_of(10, {100, 200, 300, 400, 500});
// 300 is in twice, giving four records but three distinct defects. Against kSecond only 600 is
// new, so the growth is +1 even though the distinct count falls from 5 to 3.
const FixtureRun kThird = run_of(17, {100, 300, 600, 300});

// Each test gets its own scratch directory, so it starts without an archive and its first stored
// run has id 1. The commands run inside the test process, and they all work on the one database
// that db() names.
class QrxreportArchive : public ::testing::Test {
 protected:
  // Renders the run's files into a subdirectory and returns its path in the form given to the
  // command, since the expected messages repeat that path. A test that needs a faulty run changes
  // the files after this call and before archive().
  std::string dir(const std::string& name, const FixtureRun& run) {
    write_files(scratch_.path() / name, render(run));
    return (scratch_.path() / name).string();
  }
  CommandResult archive(const std::string& run_dir) {
    return qrxreport_in_process({"archive", db(), run_dir});
  }
  // Without a serial the command lists the drives; with one it lists that drive's runs.
  CommandResult history(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"history", db()};
    args.insert(args.end(), extra.begin(), extra.end());
    return qrxreport_in_process(args);
  }
  std::string db() const { return (scratch_.path() / "archive.db").string(); }
  // The upgraded archive has the schema that a new one has: the same answers to `queries`.
  void expect_schema_of_a_new_archive(std::initializer_list<const char*> queries) {
    const std::string fresh = (scratch_.path() / "fresh.db").string();
    EXPECT_EQ(qrxreport_in_process({"archive", fresh, dir("run", kFirst)}).status, 0);
    Db upgraded(db()), made(fresh);
    // The version is checked after a command has already opened the archive: the caller must run
    // history first, because that is what performs the upgrade.
    EXPECT_EQ(upgraded.rows("PRAGMA user_version"), std::vector<std::string>{"3"});
    for (const char* query : queries) EXPECT_EQ(upgraded.rows(query), made.rows(query)) << query;
  }
  test_support::ScratchDir scratch_;
};

TEST_F(QrxreportArchive, StoresEachRunOnceAndListsTheDrivesRunsInTimeOrder) {
  const std::string first = dir("first", kFirst), second = dir("second", kSecond),
                    third = dir("third", kThird);
  // The middle run goes in first, so the ids disagree with the dates: run 1 is 10 February, run 2
  // the 17th and run 3 the 3rd. A listing ordered by id would therefore fail below.
  CommandResult r = archive(second);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "qrxreport archive: " + second + " stored in " + db() + " as run 1\n");
  EXPECT_EQ(archive(third).status, 0);
  EXPECT_EQ(archive(first).status, 0);  // the earliest run, imported last

  // The same five files again, from anywhere: stored once.
  fs::copy(second, scratch_.path() / "copy");
  r = archive((scratch_.path() / "copy").string());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "qrxreport archive: " + (scratch_.path() / "copy").string() +
                       " was already stored in " + db() + " as run 1\n");

  r = history({"FX123456"});  // the serial without its trailing blanks
  EXPECT_EQ(r.status, 0);
  // Growth follows the time of the runs and not the order of import. Run 1 was stored before run
  // 3, yet its +2 counts 400 and 500 against run 3, and the dash for having no predecessor belongs
  // to run 3.
  EXPECT_EQ(r.out, "qrxreport history: " + db() +
                       ", serial \"FX123456\"\n"
                       "Drive \"FIXTURE DRIVE MODEL\" serial \"FX123456\": 3 runs\n"
                       "  Run     Date and time         Records  Distinct   Growth  Files\n"
                       "  3       2004-02-03 09:05:07        3         3        -  agree\n"
                       "  1       2004-02-10 09:05:07        5         5       +2  agree\n"
                       "  2       2004-02-17 09:05:07        4         3       +1  agree\n");

  r = history();
  EXPECT_EQ(r.status, 0);
  // The span goes by run time as well: it starts with run 3 and ends with run 2, although run 3
  // was stored last.
  EXPECT_EQ(r.out, "qrxreport history: " + db() +
                       "\nDrives: 1\n"
                       "  \"FIXTURE DRIVE MODEL\" serial \"FX123456\"\n"
                       "    3 runs, from 2004-02-03 09:05:07 to 2004-02-17 09:05:07; the last run "
                       "has 3 distinct defects\n");

  // The parts are matched as substrings, so some of them stop before fields that this test leaves
  // open. The earliest run has a null growth, which keeps it apart from a run that added no
  // defects.
  r = history({"FX123456", "--json"});
  for (const char* part :
       {"\"command\": \"history\"", "\"exit_status\": 0", "\"serial\": \"FX123456\"",
        "{\"run\": 3, \"run_at\": \"2004-02-03 09:05:07\", \"records\": 3, "
        "\"distinct_defects\": 3, \"growth\": null, \"agree\": true, \"findings\": 0, "
        "\"complete\": true, \"failed_commands\": null, \"left_out\": [], ",
        "{\"run\": 1, \"run_at\": \"2004-02-10 09:05:07\", \"records\": 5, "
        "\"distinct_defects\": 5, \"growth\": 2, ",
        "\"growth\": 1, "}) {
    EXPECT_NE(r.out.find(part), std::string::npos) << part << "\nin\n" << r.out;
  }
  r = history({"--json"});
  // Model and serial appear twice, once with the blanks that pad them to 38 and 20 characters and
  // once trimmed.
  EXPECT_NE(r.out.find("\"drives\": [\n    {\"model\": \"FIXTURE DRIVE MODEL                   "
                       "\", \"serial\": \"FX123456            \", \"model_trimmed\": \"FIXTURE "
                       "DRIVE MODEL\", \"serial_trimmed\": \"FX123456\", \"run_count\": 3, "
                       "\"first_run_at\": \"2004-02-03 09:05:07\", \"last_run_at\": \"2004-02-17 "
                       "09:05:07\", \"last_distinct_defects\": 3}\n  ]"),
            std::string::npos)
      << r.out;

  r = history({"NOSUCH"});
  // An unknown serial is an answer on standard output with status 1; status 2 is what a database
  // that cannot be read gives.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "qrxreport history: " + db() + ", serial \"NOSUCH\"\nNo drive with this serial.\n");
}

TEST_F(QrxreportArchive, RunWithFindingsIsStoredWithThemAndMarked) {
  const std::string run = dir("run", kSecond);
  // Only sorted.bin is altered, so it contradicts the run's other files in a single key and the
  // import reports exactly one finding.
  std::string bin = read_bytes(scratch_.path() / "run" / "sorted.bin");
  bin[2] = 0x65;  // key 100 (0x64) becomes 0x65
  write_bytes(scratch_.path() / "run" / "sorted.bin", bin);
  const CommandResult r = archive(run);
  // Status 1 does not mean refusal here: the run is stored, and the finding is stored with it.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "qrxreport archive: " + run + " stored in " + db() + " as run 1, with 1 finding\n");
  // The number of findings takes the place of "agree" in the last column; the dash before it is
  // the growth of a drive's first run.
  EXPECT_NE(history({"FX123456"}).out.find("       -  1 finding\n"), std::string::npos);
  Db check(db());
  EXPECT_EQ(check.rows("SELECT agree FROM runs"), std::vector<std::string>{"0"});
  EXPECT_EQ(check.rows("SELECT position, file, text FROM findings"),
            std::vector<std::string>{
                "1|sorted.bin|sorted.bin, offset 2: sorted key 1: expected 00000064, found "
                "00000065"});
}

TEST_F(QrxreportArchive, SchemaCarriesItsVersionForeignKeysAndIndexes) {
  EXPECT_EQ(archive(dir("run", kFirst)).status, 0);
  Db check(db());
  EXPECT_EQ(check.rows("PRAGMA user_version"), std::vector<std::string>{"3"});
  EXPECT_EQ(check.rows("PRAGMA application_id"), std::vector<std::string>{"1364351058"});
  // foreign_key_list: table, from, to, on delete.
  const auto keys = [&](const char* table) {
    // The column names table, from and to are SQL keywords, so they need double quotes to be read
    // as names.
    return check.rows(std::string("SELECT \"table\", \"from\", \"to\", on_delete FROM "
                                  "pragma_foreign_key_list('") +
                      table + "')");
  };
  // Deleting a run takes its defects, findings and left-out notes with it where foreign keys are
  // enforced, while a drive that still has runs is not removed by cascade.
  EXPECT_EQ(keys("runs"), std::vector<std::string>{"drives|drive_id|id|NO ACTION"});
  EXPECT_EQ(keys("defects"), std::vector<std::string>{"runs|run_id|id|CASCADE"});
  EXPECT_EQ(keys("findings"), std::vector<std::string>{"runs|run_id|id|CASCADE"});
  EXPECT_EQ(keys("left_out"), std::vector<std::string>{"runs|run_id|id|CASCADE"});
  // The order of the columns matters: drive first, then time, lets one drive's runs be read
  // already sorted, and the id settles runs with the same time.
  EXPECT_EQ(check.rows("SELECT name FROM pragma_index_info('runs_in_time_order')"),
            (std::vector<std::string>{"drive_id", "run_at", "id"}));
  // The defects are the primary key of their table, so a run's defects are one index range.
  EXPECT_EQ(check.rows("SELECT name FROM pragma_index_info('sqlite_autoindex_defects_1')"),
            (std::vector<std::string>{"run_id", "lba"}));
  EXPECT_EQ(check.rows("SELECT run_id, lba FROM defects"),
            (std::vector<std::string>{"1|100", "1|200", "1|300"}));
}

TEST_F(QrxreportArchive, ArchiveOfVersion1IsUpgradedWithItsCountsAndGrowth) {
  Db(db()).exec(kArchiveVersion1);
  // The upgrade happens inside history, so even this listing command writes to an archive of an
  // older version.
  CommandResult r = history({"OLD1"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("  3       2004-02-03 09:00:00        1         1        -  1 finding\n"
                       "  1       2004-02-10 09:00:00        4         4       +3  agree\n"
                       "  2       2004-02-17 09:00:00        5         5       +1  agree\n"),
            std::string::npos)
      << r.out;

  // Upgraded to the schema that a new archive has, and it takes new runs.
  expect_schema_of_a_new_archive(
      {"SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info('runs')",
       "SELECT name FROM sqlite_schema ORDER BY name",
       "SELECT name FROM pragma_index_info('runs_in_time_order')"});
  // The helper stored this same run in fresh.db and not in this archive, so it is new here and the
  // three old runs become four.
  EXPECT_EQ(archive(dir("run", kFirst)).status, 0);
  EXPECT_EQ(Db(db()).rows("SELECT count(*) FROM runs"), std::vector<std::string>{"4"});
}

TEST_F(QrxreportArchive, ArchiveOfVersion2IsUpgradedWithWhatItsRunsLeftOut) {
  Db(db()).exec(kArchiveVersion2);
  CommandResult r = history({"OLD2"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Run 2 has 12001 records, one above the 12000 whose keys are sorted, so it is marked partial.
  // Each thing left out gets an indented line of its own under the run.
  EXPECT_NE(r.out.find("  1       2004-02-10 09:00:00        5         5        -  agree\n"
                       "  2       2004-02-17 09:00:00    12001         2       +1  agree, partial\n"
                       "          only the first 12000 of 12001 records have their keys sorted\n"
                       "          no defect.dft: 12000 keys sorted, more than 4000\n"),
            std::string::npos)
      << r.out;
  // Stored without a run record: its failed commands are not known.
  r = history({"OLD2", "--json"});
  EXPECT_NE(r.out.find("\"complete\": false, \"failed_commands\": null, "), std::string::npos)
      << r.out;

  // Upgraded to the schema that a new archive has.
  expect_schema_of_a_new_archive(
      {"SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info('runs')",
       "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info('left_out')",
       "SELECT name FROM sqlite_schema ORDER BY name"});
}

TEST_F(QrxreportArchive, AnImportThatFailsHalfWayLeavesNothingOfIt) {
  EXPECT_EQ(archive(dir("first", kFirst)).status, 0);
  // The run's defects go in before its findings; a finding that cannot be stored ends the import
  // after its defects are in. A finding left behind for the run id that the next run takes
  // (foreign keys are off in this connection) is one that cannot be stored.
  Db(db()).exec("INSERT INTO findings VALUES (2, 1, 'defect.txt', 'left behind')");
  const std::string run = dir("second", kSecond);
  std::string txt = read_bytes(scratch_.path() / "second" / "defect.txt");
  // Changing the first byte of defect.txt gives the run a finding. It would be stored as position
  // 1 of run 2, the very key that the planted row already holds.
  txt[0] = 'K';
  write_bytes(scratch_.path() / "second" / "defect.txt", txt);
  const CommandResult r = archive(run);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "qrxreport: cannot store " + run + " in " + db() +
                       ": UNIQUE constraint failed: findings.run_id, findings.position\n");
  Db check(db());
  // The counts are those of the first import alone. Had the second one's defects survived the
  // failure, there would be 3 + 5 = 8 rows instead of 3.
  EXPECT_EQ(check.rows("SELECT count(*) FROM runs"), std::vector<std::string>{"1"});
  EXPECT_EQ(check.rows("SELECT count(*) FROM defects"), std::vector<std::string>{"3"});
  EXPECT_EQ(check.rows("SELECT count(*) FROM drives"), std::vector<std::string>{"1"});
}

TEST_F(QrxreportArchive, DatabasesThatAreNotArchivesOrAreDamagedAreRefusedAndLeftAsTheyWere) {
  const std::string run = dir("run", kFirst);
  const std::string stored = dir("first", kSecond);
  EXPECT_EQ(archive(stored).status, 0);
  EXPECT_EQ(archive(dir("second", kThird)).status, 0);
  const std::string archive_bytes = read_bytes(db());
  // The cases below cut and overwrite at multiples of this size, which is SQLite's default page
  // size. An archive of more than four pages makes sure the pages they touch exist.
  const size_t page = 4096;
  ASSERT_GT(archive_bytes.size(), 4 * page);

  const struct {
    const char* name;
    std::function<std::string()> make;
    std::string reason;
  } cases[] = {
      {"a text file", [] { return std::string("defects of drive 7\n"); },
       "the file is not a database"},
      {"the findings table's page overwritten, the run stored before",
       [&] {
         // A page that looking the run up never reads.
         const size_t root = std::stoul(
             Db(db()).rows("SELECT rootpage FROM sqlite_schema WHERE name = 'findings'").at(0));
         // SQLite numbers its pages from 1, so page `root` starts at (root - 1) * 4096: page 5,
         // for example, covers bytes 16384 to 20479. The file keeps its length.
         return archive_bytes.substr(0, (root - 1) * page) + std::string(page, '\x77') +
                archive_bytes.substr(root * page);
       },
       "the database is damaged ("},
      {"the schema page overwritten",
       [&] {
         // The first 100 bytes are the database header. They stay intact so that the file is still
         // taken for a database, and the damage hits the schema table that follows on the same
         // page.
         return archive_bytes.substr(0, 100) + std::string(300, '\xAB') + archive_bytes.substr(400);
       },
       "the database is damaged (database disk image is malformed)"},
      {"cut after two pages", [&] { return archive_bytes.substr(0, 2 * page); },
       "the database is damaged (database disk image is malformed)"},
      {"a table page overwritten",
       [&] {
         // Keeps pages 1 and 2 and overwrites page 3, bytes 8192 to 12287.
         return archive_bytes.substr(0, 2 * page) + std::string(page, '\x77') +
                archive_bytes.substr(3 * page);
       },
       "the database is damaged ("},
      {"another program's database",
       [&] {
         Db other(scratch_.path() / "other.db");
         other.exec("CREATE TABLE t (a); INSERT INTO t VALUES (1)");
         // Each statement is committed when exec() returns, so the file is complete although
         // `other` is still open.
         return read_bytes(scratch_.path() / "other.db");
       },
       "the database is not a qrxreport archive"},
      {"an archive of a newer version",
       [&] {
         fs::copy_file(db(), scratch_.path() / "newer.db", fs::copy_options::overwrite_existing);
         // Version 4 is one above the newest known. The copy takes the change, so the archive the
         // other cases start from keeps version 3.
         Db(scratch_.path() / "newer.db").exec("PRAGMA user_version = 4");
         return read_bytes(scratch_.path() / "newer.db");
       },
       "the archive has schema version 4, which this qrxreport does not know (it knows 1 to "
       "3)"},
  };
  const std::string target = (scratch_.path() / "target.db").string();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The bytes are made once and kept, as the comparisons after both commands need the exact
    // content that was written.
    const std::string bytes = c.make();
    write_bytes(target, bytes);
    const CommandResult stored = qrxreport_in_process({"archive", target, run});
    EXPECT_EQ(stored.status, 2);
    EXPECT_EQ(stored.out, "");
    EXPECT_TRUE(stored.err.starts_with("qrxreport: cannot store " + run + " in " + target + ": " +
                                       c.reason))
        << stored.err;
    EXPECT_TRUE(read_bytes(target) == bytes);
    // A journal left beside the file could be rolled back into it by the next program that opens
    // it.
    EXPECT_FALSE(fs::exists(target + "-journal"));
    // Listing must refuse the same file too, and it runs on the target just as the failed import
    // left it.
    const CommandResult listed = qrxreport_in_process({"history", target, "FX123456"});
    EXPECT_EQ(listed.status, 2);
    EXPECT_TRUE(listed.err.starts_with("qrxreport: cannot read " + target + ": ")) << listed.err;
    EXPECT_TRUE(read_bytes(target) == bytes);
  }
}

TEST_F(QrxreportArchive, HistoryOfAMissingDatabaseMakesNone) {
  const CommandResult r = history();
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "qrxreport: cannot read " + db() + ": cannot open it: No such file or directory\n");
  // Unlike the import, history must not create the database it is asked to read.
  EXPECT_FALSE(fs::exists(db()));
  const std::string nowhere = (scratch_.path() / "no-such-dir" / "a.db").string();
  // An import creates a missing database file but not a missing directory above it.
  EXPECT_EQ(qrxreport_in_process({"archive", nowhere, dir("run", kFirst)}).status, 2);
}

}  // namespace
}  // namespace report_test
