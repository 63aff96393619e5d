// qrxreport archive as separate processes: two imports at the same moment while a third process
// holds the database's write lock, and databases that the importing process may only read.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/report/archive_version1.h"
#include "tests/report/command_runner.h"
#include "tests/report/log_fixture.h"
#include "tests/support/test_backend.h"

namespace report_test {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// The unprivileged user the read-only cases run as when the test runs as root, whom file modes
// do not stop.
constexpr const char* kAsNobody = "setpriv --reuid=65534 --regid=65534 --clear-groups ";

// As long as the imports' own busy timeout.
constexpr int kHolderBusyMs = 10000;

// The waits for the other processes: 30 s at most.
constexpr milliseconds kPoll(100);
constexpr int kPolls = 300;

// How many processes besides this one have the file at `path` open, as /proc shows them.
int processes_holding_open(const std::string& path) {
  std::error_code error;
  const fs::path file = fs::canonical(path, error);
  const std::string self = std::to_string(getpid());
  int holding = 0;
  for (auto process = fs::directory_iterator("/proc", error);
       !error && process != fs::directory_iterator(); process.increment(error)) {
    const std::string pid = process->path().filename().string();
    if (pid == self || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    // A process that ends meanwhile, or one of another user's, has no descriptors to read.
    std::error_code gone;
    for (auto fd = fs::directory_iterator(process->path() / "fd", gone);
         !gone && fd != fs::directory_iterator(); fd.increment(gone)) {
      std::error_code unreadable;
      if (fs::read_symlink(fd->path(), unreadable) == file) {
        ++holding;
        break;
      }
    }
  }
  return holding;
}

constexpr fs::perms kOpenToRead = fs::perms::owner_all | fs::perms::group_read |
                                  fs::perms::group_exec | fs::perms::others_read |
                                  fs::perms::others_exec;

class QrxreportArchiveProcesses : public ::testing::Test {
 protected:
  void SetUp() override {
    // Readable and searchable for the unprivileged user.
    fs::permissions(scratch_.path(), kOpenToRead);
    // That user may not reach the build tree (a clone under /root, mode 0700): it runs a copy of
    // qrxreport in the scratch directory.
    if (geteuid() == 0) {
      qrxreport_ = (scratch_.path() / "qrxreport").string();
      fs::copy_file(QRX_QRXREPORT_BUILT, qrxreport_);
      fs::permissions(qrxreport_, kOpenToRead);
    }
  }
  std::string run_dir(const std::string& name, uint64_t first_lba) {
    FixtureRun run;
    for (uint64_t k = 0; k < 50; ++k) run.records.push_back({first_lba + 7 * k, 1});
    write_files(scratch_.path() / name, render(run));
    return (scratch_.path() / name).string();
  }
  std::string archive_command(const std::string& db, const std::string& dir) {
    return shell_quoted(qrxreport_) + " archive " + shell_quoted(db) + " " + shell_quoted(dir);
  }
  std::string db() const { return (scratch_.path() / "archive.db").string(); }
  std::string as_reader() const { return geteuid() == 0 ? kAsNobody : ""; }
  test_support::ScratchDir scratch_;
  std::string qrxreport_ = QRX_QRXREPORT_BUILT;
};

TEST_F(QrxreportArchiveProcesses, TwoImportsAtOnceWaitForTheLockAndBothSucceed) {
  ASSERT_EQ(run_shell(archive_command(db(), run_dir("first", 1000)) + " > /dev/null"), 0);
  const std::string a = run_dir("a", 2000), b = run_dir("b", 3000);

  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open(db().c_str(), &holder), SQLITE_OK);
  // The holder is a writer as the imports are: its commit waits while one of them reads the
  // archive's version and schema, as theirs wait for it.
  sqlite3_busy_timeout(holder, kHolderBusyMs);
  ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  // Both start together while the lock is held; each writes its status when it ends.
  for (const auto& [name, dir] : {std::pair{"a", a}, {"b", b}}) {
    const std::string base = (scratch_.path() / name).string();
    run_shell("(" + archive_command(db(), dir) + " > " + shell_quoted(base + ".out") +
              " 2>&1; echo $? > " + shell_quoted(base + ".status") + ") &");
  }
  // Each has the database open, and cannot end well before the lock is given up; bounded.
  for (int waited = 0; waited < kPolls && processes_holding_open(db()) < 2; ++waited) {
    std::this_thread::sleep_for(kPoll);
  }
  EXPECT_EQ(processes_holding_open(db()), 2);
  EXPECT_FALSE(fs::exists(scratch_.path() / "a.status")) << read_bytes(scratch_.path() / "a.out");
  EXPECT_FALSE(fs::exists(scratch_.path() / "b.status")) << read_bytes(scratch_.path() / "b.out");
  ASSERT_EQ(sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(holder);

  // Bounded: the imports' own busy timeout is 10 s.
  for (int waited = 0; waited < kPolls; ++waited) {
    if (fs::exists(scratch_.path() / "a.status") && fs::exists(scratch_.path() / "b.status") &&
        !read_bytes(scratch_.path() / "a.status").empty() &&
        !read_bytes(scratch_.path() / "b.status").empty()) {
      break;
    }
    std::this_thread::sleep_for(kPoll);
  }
  EXPECT_EQ(read_bytes(scratch_.path() / "a.status"), "0\n")
      << read_bytes(scratch_.path() / "a.out");
  EXPECT_EQ(read_bytes(scratch_.path() / "b.status"), "0\n")
      << read_bytes(scratch_.path() / "b.out");
  const CommandResult listed = qrxreport_in_process({"history", db(), "FX123456"});
  EXPECT_NE(listed.out.find(": 3 runs\n"), std::string::npos) << listed.out;
}

TEST_F(QrxreportArchiveProcesses, ReadOnlyDatabaseIsRefusedLeftAsItWasAndStillListed) {
  ASSERT_EQ(run_shell(archive_command(db(), run_dir("first", 1000)) + " > /dev/null"), 0);
  fs::permissions(db(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const std::string before = read_bytes(db());
  const fs::path err = scratch_.path() / "archive.err";
  const std::string second = run_dir("second", 2000);
  EXPECT_EQ(
      run_shell(as_reader() + archive_command(db(), second) + " 2> " + shell_quoted(err.string())),
      2);
  EXPECT_TRUE(read_bytes(err).starts_with("qrxreport: cannot store " + second + " in " + db() +
                                          ": the database is read-only"))
      << read_bytes(err);
  EXPECT_TRUE(read_bytes(db()) == before);
  EXPECT_FALSE(fs::exists(db() + "-journal"));

  const fs::path out = scratch_.path() / "history.out";
  EXPECT_EQ(run_shell(as_reader() + shell_quoted(qrxreport_) + " history " + shell_quoted(db()) +
                      " FX123456 > " + shell_quoted(out.string())),
            0);
  EXPECT_NE(read_bytes(out).find(": 1 run\n"), std::string::npos) << read_bytes(out);
}

TEST_F(QrxreportArchiveProcesses, ReadOnlyArchiveOfVersion1CannotBeUpgradedAndIsLeftAsItWas) {
  sqlite3* old = nullptr;
  ASSERT_EQ(sqlite3_open(db().c_str(), &old), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(old, kArchiveVersion1, nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(old);
  fs::permissions(db(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const std::string before = read_bytes(db());
  const fs::path err = scratch_.path() / "history.err";
  EXPECT_EQ(run_shell(as_reader() + shell_quoted(qrxreport_) + " history " + shell_quoted(db()) +
                      " OLD1 > /dev/null 2> " + shell_quoted(err.string())),
            2);
  EXPECT_TRUE(read_bytes(err).starts_with(
      "qrxreport: cannot read " + db() +
      ": the archive has schema version 1 and cannot be upgraded to 3: the database is read-only"))
      << read_bytes(err);
  EXPECT_TRUE(read_bytes(db()) == before);
}

TEST_F(QrxreportArchiveProcesses, DatabaseOnAReadOnlyFileSystemIsRefusedAndLeftAsItWas) {
  if (geteuid() != 0 || run_shell("unshare -m true 2> /dev/null") != 0) {
    GTEST_SKIP() << "a read-only mount needs root and a mount namespace (unshare -m)";
  }
  const fs::path stick = scratch_.path() / "stick";
  fs::create_directories(stick);
  const std::string stick_db = (stick / "archive.db").string();
  ASSERT_EQ(run_shell(archive_command(stick_db, run_dir("first", 1000)) + " > /dev/null"), 0);
  const std::string before = read_bytes(stick_db);
  const fs::path err = scratch_.path() / "archive.err";
  const std::string second = run_dir("second", 2000);
  const std::string inside = "mount --bind -o ro " + shell_quoted(stick.string()) + " " +
                             shell_quoted(stick.string()) + " && " +
                             archive_command(stick_db, second);
  EXPECT_EQ(
      run_shell("unshare -m sh -c " + shell_quoted(inside) + " 2> " + shell_quoted(err.string())),
      2);
  EXPECT_TRUE(read_bytes(err).starts_with("qrxreport: cannot store " + second + " in " + stick_db +
                                          ": the database is read-only"))
      << read_bytes(err);
  EXPECT_TRUE(read_bytes(stick_db) == before);
}

}  // namespace
}  // namespace report_test
