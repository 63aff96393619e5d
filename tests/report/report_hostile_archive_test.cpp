// Archives that somebody changed: tables dropped, columns renamed, triggers and views added. Each
// is refused before anything is written and left byte for byte; nothing in it runs. Statements
// that cannot be prepared on such a database fail without being used, and a first import that
// cannot finish leaves no empty database behind.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "tests/report/archive_version1.h"
#include "tests/report/command_runner.h"
#include "tests/report/log_fixture.h"
#include "tests/support/test_backend.h"
#include "tools/qrxreport/archive/sqlite_db.h"

namespace report_test {
namespace {

namespace fs = std::filesystem;

void exec_on(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* message = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK)
      << (message != nullptr ? message : "") << "\n"
      << sql;
  sqlite3_free(message);
  sqlite3_close(db);
}

FixtureRun run_from(uint64_t first_lba) {
  FixtureRun run;
  for (uint64_t k = 0; k < 5; ++k) run.records.push_back({first_lba + 3 * k, 1});
  return run;
}

class HostileArchive : public ::testing::Test {
 protected:
  std::string run_dir(const std::string& name, uint64_t first_lba) {
    write_files(scratch_.path() / name, render(run_from(first_lba)));
    return (scratch_.path() / name).string();
  }
  std::string db() const { return (scratch_.path() / "archive.db").string(); }
  // An archive of two runs, as qrxreport made it.
  void make_archive() {
    ASSERT_EQ(qrxreport_in_process({"archive", db(), run_dir("first", 100)}).status, 0);
    ASSERT_EQ(qrxreport_in_process({"archive", db(), run_dir("second", 200)}).status, 0);
  }
  // Neither an import nor a listing acts on the changed archive: both refuse it with `reason`
  // and leave every byte of it.
  void expect_refused_and_untouched(const std::string& reason) {
    const std::string before = read_bytes(db());
    const std::string third = run_dir("third", 300);
    const CommandResult stored = qrxreport_in_process({"archive", db(), third});
    EXPECT_EQ(stored.status, 2);
    EXPECT_EQ(stored.out, "");
    EXPECT_EQ(stored.err,
              "qrxreport: cannot store " + third + " in " + db() + ": " + reason + "\n");
    const CommandResult listed = qrxreport_in_process({"history", db(), "FX123456"});
    EXPECT_EQ(listed.status, 2);
    EXPECT_EQ(listed.err, "qrxreport: cannot read " + db() + ": " + reason + "\n");
    EXPECT_TRUE(read_bytes(db()) == before);
    EXPECT_FALSE(fs::exists(db() + "-journal"));
  }
  test_support::ScratchDir scratch_;
};

constexpr const char* kOfVersion3 = "the archive's schema is not that of version 3: it ";

TEST_F(HostileArchive, ChangedTablesAreRefusedBeforeAnythingIsWritten) {
  const struct {
    const char* change;
    std::string difference;
  } cases[] = {
      {"DROP TABLE findings",
       "lacks column 'findings'.'file': position 2, type 'TEXT', not null 1, "
       "default NULL, key 0, hidden 0"},
      {"DROP TABLE left_out",
       "lacks column 'left_out'.'position': position 1, type 'INTEGER', not "
       "null 1, default NULL, key 2, hidden 0"},
      {"ALTER TABLE runs RENAME COLUMN source TO origin",
       "has column 'runs'.'origin': position 7, type 'TEXT', not null 1, default NULL, key 0, "
       "hidden 0"},
      {"ALTER TABLE defects RENAME COLUMN lba TO sector",
       "has column 'defects'.'sector': position 1, type 'INTEGER', not null 1, default NULL, key "
       "2, hidden 0"},
      {"ALTER TABLE runs ADD COLUMN note TEXT",
       "has column 'runs'.'note': position 12, type 'TEXT', not null 0, default NULL, key 0, "
       "hidden 0"},
      {"DROP INDEX runs_in_time_order",
       "lacks index 'runs_in_time_order' of 'runs': unique 0, origin c, partial 0"},
      {"DROP INDEX runs_in_time_order; "
       "CREATE INDEX runs_in_time_order ON runs (drive_id, run_at DESC, id)",
       "has index column 'runs_in_time_order' 1: 3 'run_at', descending 1, collation 'BINARY', key "
       "1"},
      {"CREATE TRIGGER wipe AFTER INSERT ON runs BEGIN DELETE FROM runs WHERE id < new.id; END",
       "has trigger 'wipe' on 'runs'"},
      {"CREATE VIEW recent AS SELECT * FROM runs",
       "has table 'recent': view, 12 columns, rowid 1, "
       "strict 0"},
      {"CREATE TABLE notes (text TEXT)",
       "has column 'notes'.'text': position 0, type 'TEXT', not "
       "null 0, default NULL, key 0, hidden 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    fs::remove(db());
    make_archive();
    exec_on(db(), c.change);
    expect_refused_and_untouched(kOfVersion3 + c.difference);
  }
}

TEST_F(HostileArchive, AnOlderArchiveWithATriggerIsNotUpgraded) {
  exec_on(db(), std::string(kArchiveVersion1) +
                    "CREATE TRIGGER wipe AFTER UPDATE ON runs BEGIN DELETE FROM defects; END;");
  expect_refused_and_untouched(
      "the archive's schema is not that of version 1: it has trigger 'wipe' on 'runs'");
}

TEST_F(HostileArchive, ConnectionTrustsNothingInTheSchema) {
  make_archive();
  qrxreport::SqliteDb db;
  std::string error;
  ASSERT_TRUE(db.open(this->db(), false, &error)) << error;
  int defensive = -1, trusted = -1;
  sqlite3_db_config(db.handle(), SQLITE_DBCONFIG_DEFENSIVE, -1, &defensive);
  sqlite3_db_config(db.handle(), SQLITE_DBCONFIG_TRUSTED_SCHEMA, -1, &trusted);
  EXPECT_EQ(defensive, 1);
  EXPECT_EQ(trusted, 0);
  // Defensive mode: the schema table cannot be written through the connection.
  EXPECT_FALSE(
      db.exec("PRAGMA writable_schema = ON; "
              "UPDATE sqlite_schema SET sql = 'CREATE TABLE runs (x)' WHERE name = 'runs'",
              &error));
}

TEST(SqliteStatement, OneThatDidNotPrepareIsNeverUsed) {
  test_support::ScratchDir scratch;
  qrxreport::SqliteDb db;
  std::string error;
  ASSERT_TRUE(db.open((scratch.path() / "empty.db").string(), true, &error)) << error;
  qrxreport::Statement missing(db, "INSERT INTO findings (run_id) VALUES (?1)");
  for (int round = 0; round < 2; ++round) {
    missing.reset();
    missing.bind(1, int64_t{7}).bind(2, std::string("text")).bind_null(3);
    EXPECT_EQ(missing.step(), SQLITE_ERROR);
    EXPECT_FALSE(missing.run());
  }
  EXPECT_EQ(db.error_text(), "no such table: findings");
}

// A first import that the disk stops leaves no database: an empty file would pass for an
// archive to nobody, and stop the next import on a stick that has room again. An empty file that
// was there before stays.
TEST_F(HostileArchive, FailedFirstImportOnAFullDiskRemovesTheDatabaseItMade) {
  if (geteuid() != 0 || run_shell("unshare -m true 2> /dev/null") != 0) {
    GTEST_SKIP() << "a full file system needs root and a mount namespace (unshare -m)";
  }
  const std::string run = shell_quoted(run_dir("run", 100));
  const std::string archive = shell_quoted(QRX_QRXREPORT_BUILT) + " archive ";
  // A file system with no block left: a database file is made, its first page is not.
  const fs::path stick = scratch_.path() / "stick";
  fs::create_directories(stick);
  const std::string in_stick = shell_quoted(stick.string()) + "/";
  const std::string listing = shell_quoted((scratch_.path() / "listing").string());
  const std::string inside = "mount -t tmpfs -o size=64k full " + in_stick + " && touch " +
                             in_stick + "kept.db && (cat /dev/zero > " + in_stick +
                             "filler 2> /dev/null; " + archive + in_stick + "archive.db " + run +
                             " 2> /dev/null; echo $? > " + listing + "; " + archive + in_stick +
                             "kept.db " + run + " 2> /dev/null; echo $? >> " + listing +
                             "; ls -A " + in_stick + " >> " + listing + ")";
  EXPECT_EQ(run_shell("unshare -m sh -c " + shell_quoted(inside)), 0);
  EXPECT_EQ(read_bytes(scratch_.path() / "listing"), "2\n2\nfiller\nkept.db\n");
}

// The same with a file size limit, which needs no root. Valgrind's own log is a file that the
// limit would stop as well: under valgrind this part is left to the full disk above.
TEST_F(HostileArchive, FailedFirstImportBeyondTheFileSizeLimitRemovesTheDatabaseItMade) {
  const char* preload = std::getenv("LD_PRELOAD");
  if (preload != nullptr && std::strstr(preload, "vgpreload") != nullptr) {
    GTEST_SKIP() << "under valgrind, whose log a file size limit stops too";
  }
  const std::string run = run_dir("run", 100);
  // The shell ignores the signal of a file beyond its size limit, so that the write fails.
  const std::string no_room =
      "trap '' XFSZ; ulimit -f 0; exec " + shell_quoted(QRX_QRXREPORT_BUILT) + " archive ";
  EXPECT_EQ(run_shell(no_room + shell_quoted(db()) + " " + shell_quoted(run) + " 2> /dev/null"), 2);
  EXPECT_FALSE(fs::exists(db()));
  EXPECT_FALSE(fs::exists(db() + "-journal"));
  write_bytes(db(), "");
  EXPECT_EQ(run_shell(no_room + shell_quoted(db()) + " " + shell_quoted(run) + " 2> /dev/null"), 2);
  EXPECT_TRUE(fs::exists(db()));
}

}  // namespace
}  // namespace report_test
