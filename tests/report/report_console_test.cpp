// qrxreport --tty: the console view's lines, their width and height, the plain text without
// colours, and the view drawn in a real terminal (tmux at 80 x 25) in colour and without.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/report/command_runner.h"
#include "tests/report/log_fixture.h"
#include "tests/support/test_backend.h"
#include "tools/qrxreport/check/checks.h"
#include "tools/qrxreport/render/console_view.h"
#include "tools/qrxreport/read/log_files.h"
#include "tools/qrxreport/check/summary.h"
#include "tools/qrxreport/render/terminal_colours.h"

namespace report_test {
namespace {

namespace fs = std::filesystem;
constexpr uint64_t kZone = uint64_t{1} << 21;

std::vector<std::string> texts(const std::vector<qrxreport::ViewLine>& view) {
  std::vector<std::string> out;
  for (const auto& line : view) out.push_back(line.text);
  return out;
}

class QrxreportConsole : public ::testing::Test {
 protected:
  std::vector<qrxreport::ViewLine> view_of(const FixtureRun& run,
                                           std::optional<uint64_t> capacity = std::nullopt) {
    write_files(dir(), render(run));
    qrxreport::LogFiles files;
    std::string error;
    EXPECT_TRUE(qrxreport::read_log_files(dir().string(), &files, &error)) << error;
    return qrxreport::console_view(qrxreport::summarize(files), qrxreport::check_log(files),
                                   capacity);
  }
  fs::path dir() const { return scratch_.path() / "defects"; }
  test_support::ScratchDir scratch_;
};

FixtureRun busy_run() {
  FixtureRun run;
  run.records = {{5, 1}, {kZone - 1, 1}, {3 * kZone, 2}, {70 * kZone, 3}};
  for (uint64_t k = 0; k < 12; ++k) run.records.push_back({66 * kZone + k, 4});
  return run;
}

TEST_F(QrxreportConsole, ViewShowsTheSummaryAndEveryZoneAsACharacter) {
  const auto view = view_of(busy_run());
  EXPECT_EQ(texts(view),
            (std::vector<std::string>{
                "qrxreport: " + dir().string(),
                "Drive \"FIXTURE DRIVE MODEL\" serial \"FX123456\"",
                "Run 2004-02-03 09:05:07  Records 16  Distinct 16  Repeated 0",
                "Files: all five agree. Sorted keys 16.",
                "",
                "Defects per 1 GB zone, 71 zones of 1 GB from LBA 0:",
                "     0 GB 2..1............................................................",
                "    64 GB ..9...1",
                "Key: . none, 1 to 9 ninths of the busiest cell's 12 defects; 1 is 1",
                "Busiest zones: 66 (12) 0 (2) 3 (1) 70 (1)",
            }));
  // Colour by the cell's place between one defect and the busiest cell; text lines are plain.
  using qrxreport::Shade;
  EXPECT_EQ(view[3].shades, std::vector<Shade>(view[3].text.size(), Shade::kAgree));
  const auto& row0 = view[6].shades;
  EXPECT_EQ(row0[10], Shade::kFewDefects);
  EXPECT_EQ(row0[11], Shade::kPlain);
  EXPECT_EQ(row0[13], Shade::kFewDefects);
  EXPECT_EQ(view[7].shades[12], Shade::kManyDefects);
  EXPECT_EQ(view[7].shades[16], Shade::kFewDefects);
  EXPECT_EQ(view[8].shades, std::vector<Shade>(view[8].text.size(), Shade::kPlain));
}

TEST_F(QrxreportConsole, ViewFitsEightyColumnsAndLeavesALineOfTheScreenFree) {
  FixtureRun run = busy_run();
  run.model = std::string(38, '\xE9');  // each byte shown as \xE9: 152 characters
  write_files(dir(), render(run));
  std::string txt = read_bytes(dir() / "defect.txt");
  for (size_t line = 0; line < 5; ++line) txt[270 + 45 * line + 20] = 'Z';  // five findings
  write_bytes(dir() / "defect.txt", txt);
  qrxreport::LogFiles files;
  std::string error;
  ASSERT_TRUE(qrxreport::read_log_files(dir().string(), &files, &error));
  for (const uint64_t capacity : {kZone, 768 * kZone, 769 * kZone, uint64_t{1} << 48}) {
    SCOPED_TRACE(capacity);
    const auto view =
        qrxreport::console_view(qrxreport::summarize(files), qrxreport::check_log(files), capacity);
    EXPECT_LE(view.size(), 24u);
    for (const auto& line : view) {
      EXPECT_LE(line.text.size(), 80u) << line.text;
      EXPECT_EQ(line.shades.size(), line.text.size());
      for (char c : line.text) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << line.text;
    }
    EXPECT_EQ(view[1].text.size(), 80u);
    EXPECT_EQ(view[1].text.substr(77), "...");
    EXPECT_EQ(view[3].text,
              "Findings: 5 (qrxreport without --tty lists them all). Sorted keys 16.");
    EXPECT_EQ(view[4].text.substr(0, 31), "  defect.txt, line 4, column 21");
    EXPECT_EQ(view[7].text, "");
  }
  // 768 zones fill twelve rows of single zones; one more takes two zones to a cell.
  const auto full = texts(qrxreport::console_view(qrxreport::summarize(files),
                                                  qrxreport::check_log(files), 768 * kZone));
  EXPECT_EQ(full[8], "Defects per 1 GB zone, 768 zones of 1 GB from LBA 0:");
  EXPECT_EQ(full[20], "   704 GB " + std::string(64, '.'));
  const auto halved = texts(qrxreport::console_view(qrxreport::summarize(files),
                                                    qrxreport::check_log(files), 769 * kZone));
  EXPECT_EQ(halved[8], "Defects per 2 GB cell, 769 zones of 1 GB from LBA 0:");
  EXPECT_EQ(halved[9].substr(0, 14), "     0 GB 21..");
  EXPECT_EQ(halved[15], "   768 GB .");
}

TEST_F(QrxreportConsole, ADenseLogIsDrawnInNinthsOfItsBusiestCell) {
  const struct {
    const char* name;
    std::vector<uint64_t> per_zone;  // defects in zones 0, 2, 4, ...
    std::string row;
    std::string key;
  } cases[] = {
      {"no cell over nine: the counts",
       {1, 3, 9},
       "1.3.9",
       "Key: . none, 1 to 9 defects; busiest cell 9"},
      {"a dense log",
       {4500, 2500, 1000, 100, 1},
       "9.5.2.1.1",
       "Key: . none, 1 to 9 ninths of the busiest cell's 4500 defects; 1 is 1 to 500"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureRun run;
    for (size_t z = 0; z < c.per_zone.size(); ++z) {
      for (uint64_t k = 0; k < c.per_zone[z]; ++k) run.records.push_back({2 * z * kZone + k, 1});
    }
    const auto lines = texts(view_of(run));
    const auto map_row = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
      return l.starts_with("     0 GB ");
    });
    ASSERT_NE(map_row, lines.end());
    EXPECT_EQ(map_row->substr(10), c.row);
    EXPECT_EQ(*(map_row + 1), c.key);
  }
}

TEST(QrxreportConsoleLines, TheRunLineFitsEightyColumnsAtItsWidest) {
  qrxreport::Summary s;
  s.dir = "defects/2026-05-04_093000";
  s.header.model = std::string(38, 'M');
  s.header.serial = std::string(20, 'S');
  s.header.date = qrxreport::RunDate{31, 12, 2026};
  s.header.time = qrxreport::RunTime{23, 59, 59};
  s.records = 65535;
  s.distinct = 32768;
  s.repeated = 32767;
  s.sorted.assign(12000, 5);
  s.highest_lba = 5;
  s.zones = {{0, 32768}};
  const auto lines = texts(qrxreport::console_view(s, {}, std::nullopt));
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[1], "Drive \"" + s.header.model + "\" serial \"" + s.header.serial + "\"");
  EXPECT_EQ(lines[2], "Run 2026-12-31 23:59:59  Records 65535  Distinct 32768  Repeated 32767");
  EXPECT_EQ(lines[3], "Files: the five agree, but the run is partial. Sorted keys 12000.");
  EXPECT_EQ(lines[4], "  only the first 12000 of 65535 records have their keys sorted");
  EXPECT_EQ(lines[5], "  no defect.dft: 12000 keys sorted, more than 4000");
  for (const std::string& line : lines) EXPECT_LE(line.size(), 80u) << line;
}

TEST_F(QrxreportConsole, WithoutColoursTheViewIsItsPlainText) {
  const auto view = view_of(busy_run());
  std::string plain;
  for (const auto& line : view) plain += line.text + "\n";
  EXPECT_EQ(qrxreport::plain_view(view), plain);
  EXPECT_FALSE(qrxreport::coloured_view(view, "dumb").has_value());
  EXPECT_FALSE(qrxreport::coloured_view(view, "no-such-terminal-type").has_value());
  // Standard output is no terminal here: --tty writes the plain text.
  const CommandResult r = qrxreport_in_process({dir().string(), "--tty"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, plain);
  // The console of the bench PC: colours, each change from its terminfo entry.
  const std::optional<std::string> linux_console = qrxreport::coloured_view(view, "linux");
  ASSERT_TRUE(linux_console.has_value());
  EXPECT_NE(linux_console->find("\x1b[32mFiles: all five agree. Sorted keys 16.\x1b["),
            std::string::npos)
      << *linux_console;
}

// tmux, a terminal emulator of its own, with its own server in the scratch directory.
class QrxreportInTmux : public QrxreportConsole {
 protected:
  void SetUp() override {
    if (run_shell("command -v tmux > /dev/null") != 0) {
      FAIL() << "tmux is not on PATH: install Debian's package tmux";
    }
  }
  void TearDown() override { run_shell(tmux() + " kill-server 2> /dev/null"); }
  std::string tmux() const { return "env TERM=xterm tmux -S " + shell_quoted(socket_); }

  // Runs `command` in an 80 x 25 window and returns the screen as tmux shows it, with its colour
  // changes when `escapes`.
  std::string screen(const std::string& command, bool escapes) {
    // A new server each time: one that is still shutting down must not take the new session.
    run_shell(tmux() + " kill-server 2> /dev/null");
    socket_ = (scratch_.path() / ("tmux-" + std::to_string(++servers_) + ".sock")).string();
    // After the command, a marker in the same stream: the pane's title, which is never drawn.
    // tmux reads the pane's output in order, so once the title is the marker, everything the
    // command wrote has been drawn. (A signal through tmux's socket could overtake it.)
    const std::string inner = command + "; printf '\\033]2;%s\\033\\\\' " + kDrawn + "; sleep 60";
    EXPECT_EQ(run_shell(tmux() + " new-session -d -x 80 -y 25 " + shell_quoted(inner)), 0);
    const std::string title_is_marker =
        "[ \"$(" + tmux() + " display-message -p '#{pane_title}')\" = " + kDrawn + " ]";
    EXPECT_EQ(run_shell("timeout " + std::to_string(kDrawnSeconds) + " sh -c " +
                        shell_quoted("until " + title_is_marker + "; do sleep 0.05; done")),
              0)
        << "the pane's title never became the marker";
    const fs::path out = scratch_.path() / "pane.txt";
    EXPECT_EQ(run_shell(tmux() + " capture-pane -p" + (escapes ? " -e" : "") + " > " +
                        shell_quoted(out.string())),
              0);
    return read_bytes(out);
  }
  std::string report_tty() {
    return shell_quoted(QRX_QRXREPORT_BUILT) + " --tty " + shell_quoted(dir().string());
  }
  // The marker, and how long it may take to be drawn on a busy machine.
  static constexpr const char* kDrawn = "qrx-drawn";
  static constexpr int kDrawnSeconds = 30;
  std::string socket_;
  int servers_ = 0;
};

TEST_F(QrxreportInTmux, ViewAtEightyByTwentyFiveInColourAndWithout) {
  const auto view = view_of(busy_run());
  std::string expected;
  for (size_t row = 0; row < 25; ++row) {
    expected += (row < view.size() ? view[row].text : std::string()) + "\n";
  }
  const struct {
    const char* name;
    std::string env;
    bool coloured;
  } cases[] = {
      {"tmux's own terminal type", "", true},
      {"the Linux console's type", "TERM=linux ", true},
      {"a terminal without colours", "TERM=dumb ", false},
      {"colours turned off", "NO_COLOR=1 ", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string command = c.env + report_tty();
    EXPECT_EQ(screen(command, false), expected);
    const std::string shown = screen(command, true);
    // Yellow for a few defects, red for the busiest cell, green for agreeing files.
    for (const char* colour : {"\x1b[33m2", "\x1b[31m9", "\x1b[32mFiles: all five agree."}) {
      EXPECT_EQ(shown.find(colour) != std::string::npos, c.coloured) << colour << "\n" << shown;
    }
    EXPECT_EQ(shown.find('\x1b') != std::string::npos, c.coloured) << shown;
  }
}

}  // namespace
}  // namespace report_test
