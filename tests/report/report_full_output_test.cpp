// Every command of the tools with its standard output on /dev/full: the output that cannot be
// written is one line on standard error and a failure status, never a silent success.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/report/command_runner.h"
#include "tests/report/log_fixture.h"
#include "tests/support/test_backend.h"

namespace report_test {
namespace {

namespace fs = std::filesystem;

// Turns a table of command lines for the built tools into shell runs and checks what each one
// leaves behind: an exit status and a file of error text. The test first writes one fixture run
// and imports it into an archive, since the table's commands take both as operands. Each entry's
// arguments are pasted into the shell line as they stand, so paths in them must be quoted when the
// table is built.
struct FullCase {
  const char* program;  // the built executable
  std::string args;     // already quoted for the shell
  int status;
};

TEST(ToolsOnAFullDisk, EveryCommandThatCannotWriteItsOutputSaysSoAndFails) {
  test_support::ScratchDir scratch;
  FixtureRun run;
  for (uint64_t k = 0; k < 20; ++k) run.records.push_back({1000 + 11 * k, 1});
  write_files(scratch.path() / "run", render(run));
  const std::string dir = shell_quoted((scratch.path() / "run").string());
  const std::string db = shell_quoted((scratch.path() / "archive.db").string());
  const std::string page = shell_quoted((scratch.path() / "page.html").string());
  // This import must succeed before the loop: the history cases read the archive and ask for the
  // drive FX123456 in it.
  ASSERT_EQ(
      run_shell(shell_quoted(QRX_QRXREPORT_BUILT) + " archive " + db + " " + dir + " > /dev/null"),
      0);

  // The expected status comes from the failed write, not from the data: comparing a run with
  // itself otherwise exits with 0. The failure status differs by program, 1 for qrxsim and 2 for
  // the other two.
  const std::vector<FullCase> cases = {
      {QRX_QRXREPORT_BUILT, dir, 2},
      {QRX_QRXREPORT_BUILT, dir + " --json", 2},
      {QRX_QRXREPORT_BUILT, dir + " --tty", 2},
      {QRX_QRXREPORT_BUILT, dir + " --html " + page, 2},
      {QRX_QRXREPORT_BUILT, "--help", 2},
      {QRX_QRXREPORT_BUILT, "compare " + dir + " " + dir, 2},
      {QRX_QRXREPORT_BUILT, "compare " + dir + " " + dir + " --json", 2},
      {QRX_QRXREPORT_BUILT, "compare --help", 2},
      {QRX_QRXREPORT_BUILT, "archive " + db + " " + dir, 2},
      {QRX_QRXREPORT_BUILT, "archive --help", 2},
      {QRX_QRXREPORT_BUILT, "history " + db, 2},
      {QRX_QRXREPORT_BUILT, "history " + db + " --json", 2},
      {QRX_QRXREPORT_BUILT, "history " + db + " FX123456", 2},
      {QRX_QRXREPORT_BUILT, "history " + db + " FX123456 --json", 2},
      {QRX_QRXREPORT_BUILT, "history --help", 2},
      {QRX_QRXSIM_BUILT, "--help", 1},
      {QRX_QRXLOGIMAGE_BUILT, "--help", 2},
  };
  const std::string err = (scratch.path() / "err").string();
  for (const FullCase& c : cases) {
    const std::string name = fs::path(c.program).filename().string();
    SCOPED_TRACE(name + " " + c.args);
    EXPECT_EQ(
        run_shell(shell_quoted(c.program) + " " + c.args + " > /dev/full 2> " + shell_quoted(err)),
        c.status);
    // rfind gives the last match, so 0 means that the message starts the text and is not repeated
    // later in it.
    EXPECT_EQ(read_bytes(err).rfind(name + ": cannot write the standard output"), 0u)
        << read_bytes(err);
    EXPECT_EQ(count_of(read_bytes(err), "\n"), 1u) << read_bytes(err);
  }
}

}  // namespace
}  // namespace report_test
