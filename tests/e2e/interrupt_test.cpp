// Ctrl+C in a terminal, as an operator presses it: qrxsim on a pseudo-terminal of 80 x 25 gets the
// interrupt character at a prompt or in the middle of the records, and the run ends there with
// status 130, the terminal given back, the files written so far closed, and the run's record
// saying where it stopped. Every other signal that asks a process to end does the same.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>

#include "sim/drive/log_image.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr int kAborted = 130;
constexpr unsigned short kRows = 25, kColumns = 80;
constexpr char kCtrlC = '\x03';
constexpr char kCtrlBackslash = '\x1c';  // the terminal's quit character: SIGQUIT
// Far beyond any of these runs on a loaded machine: only a run that ignores Ctrl+C takes this long.
constexpr auto kLimit = std::chrono::seconds(120);
// Enough records that a run at the card's own pace is still reading them long after it has
// started: at least 1 ms each.
constexpr int kManyRecords = 30000;

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class Interrupt : public testing::Test {
 public:
  void SetUp() override {
    char name[] = "/tmp/qrx_interrupt_XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
    fs::create_directory(dir_ / "defects");
  }
  void TearDown() override {
    if (master_ >= 0) close(master_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    fs::remove_all(dir_);
  }

  // Starts qrxsim on its own terminal, its standard error to stderr.txt.
  void start(const std::string& options) {
    winsize size{};
    size.ws_row = kRows;
    size.ws_col = kColumns;
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      setenv("TERM", "xterm", 1);
      const std::string command =
          "cd " + dir_.string() + " && exec " + QRXSIM_PATH + " " + options + " 2>stderr.txt";
      execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    ASSERT_GT(pid_, 0);
  }

  // Reads the terminal until `text` has appeared in what the program drew; false at the limit or
  // when the program ended first.
  bool wait_for(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + kLimit;
    while (output_.find(text) == std::string::npos) {
      if (!read_some(deadline)) return false;
    }
    return true;
  }

  // Reads what is left until the program has closed the terminal, then its exit status.
  int finish() {
    const auto deadline = std::chrono::steady_clock::now() + kLimit;
    while (read_some(deadline)) {
    }
    int wait_status = 0;
    if (waitpid(pid_, &wait_status, 0) != pid_) return -1;
    pid_ = -1;
    return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  }

  // The terminal's modes once the program is gone: as a shell wants them back.
  bool terminal_given_back() const {
    termios modes{};
    if (tcgetattr(master_, &modes) != 0) return false;
    return (modes.c_lflag & ICANON) != 0 && (modes.c_lflag & ECHO) != 0;
  }

  void press(char key) { ASSERT_EQ(write(master_, &key, 1), 1); }
  void press_ctrl_c() { press(kCtrlC); }
  void send(int signal) { ASSERT_EQ(kill(pid_, signal), 0); }

  // The run is over: its terminal goes, so that the next run gets one of its own.
  void close_terminal() {
    close(master_);
    master_ = -1;
  }

  json record() const { return json::parse(slurp(dir_ / "defects" / "qrxlog-run.json")); }
  size_t size_of(const char* name) const { return fs::file_size(dir_ / "defects" / name); }

  fs::path dir_;
  std::string output_;

 private:
  bool read_some(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{master_, POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) return true;
    if (ready <= 0) return false;
    char buffer[4096];
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) return false;  // EIO: the program has closed its side
    output_.append(buffer, static_cast<size_t>(n));
    return true;
  }

  int master_ = -1;
  pid_t pid_ = -1;
};

// Every record before the one being read is in both files, closed whole, and the summary line
// names what stopped the run.
void expect_stopped_in_the_records(Interrupt& t, const std::string& stopped_by) {
  const json got = t.record();
  EXPECT_EQ(got["exit_status"], kAborted);
  ASSERT_EQ(got["aborted"]["stage"], "records") << got.dump(2);
  const int at = got["aborted"]["at_record"];
  EXPECT_LT(at, kManyRecords);
  EXPECT_EQ(t.size_of("defect.bin"), 16u + 8u * at);
  EXPECT_EQ(t.size_of("defect.txt"), 270u + 45u * at);
  EXPECT_FALSE(fs::exists(t.dir_ / "defects" / "sorted.txt"));
  const std::string line = "qrxsim: aborted (" + stopped_by + ") at record " + std::to_string(at) +
                           " of " + std::to_string(kManyRecords) +
                           "; the files in defects/ are incomplete\n";
  EXPECT_TRUE(slurp(t.dir_ / "stderr.txt").starts_with(line)) << slurp(t.dir_ / "stderr.txt");
}

void write_many_records(const fs::path& image) {
  sim::LogImageBuilder log;
  for (int i = 0; i < kManyRecords; ++i) log.add(0x100000 + i, 0x07);
  ASSERT_TRUE(sim::write_image_file(image.string(), log.build()));
}

TEST_F(Interrupt, CtrlCInTheMiddleOfTheRecordsEndsTheRunThere) {
  write_many_records(dir_ / "image.bin");
  start("--realtime --image image.bin");
  ASSERT_TRUE(wait_for("Defects Loaded...")) << output_;
  press_ctrl_c();
  EXPECT_EQ(finish(), kAborted) << slurp(dir_ / "stderr.txt");
  EXPECT_TRUE(terminal_given_back());
  expect_stopped_in_the_records(*this, "Ctrl+C");
}

// kill's SIGTERM, the terminal's hangup, SIGINT from another process and Ctrl+\ pressed: the
// same end as Ctrl+C, never the file failure's status, never the terminal left raw.
TEST_F(Interrupt, EveryEndingSignalEndsTheRunThereAsCtrlCDoes) {
  write_many_records(dir_ / "image.bin");
  const struct {
    int signal;
    char key;  // the terminal's key for the signal, pressed instead of sending it; 0: sent
    const char* stopped_by;
  } cases[] = {{SIGINT, 0, "Ctrl+C"},
               {SIGTERM, 0, "SIGTERM"},
               {SIGHUP, 0, "SIGHUP"},
               {SIGQUIT, kCtrlBackslash, "SIGQUIT"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stopped_by);
    fs::remove_all(dir_ / "defects");
    fs::create_directory(dir_ / "defects");
    output_.clear();
    start("--realtime --image image.bin");
    ASSERT_TRUE(wait_for("Defects Loaded...")) << output_;
    if (c.key != 0) {
      press(c.key);
    } else {
      send(c.signal);
    }
    EXPECT_EQ(finish(), kAborted) << slurp(dir_ / "stderr.txt");
    EXPECT_TRUE(terminal_given_back());
    expect_stopped_in_the_records(*this, c.stopped_by);
    close_terminal();
  }
}

// At a prompt the program is waiting for a key, not polling a port: Ctrl+C ends that wait too.
TEST_F(Interrupt, CtrlCAtAPromptEndsTheRunThere) {
  const struct {
    const char* options;
    const char* prompt;
    bool record;  // the run reached the drive
  } cases[] = {
      {"--drive-not-ready", "For continue press - <ESC>", true},
      {"--cards 0", "Time out", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    fs::remove_all(dir_ / "defects");
    fs::create_directory(dir_ / "defects");
    output_.clear();
    start(c.options);
    ASSERT_TRUE(wait_for(c.prompt)) << output_;
    press_ctrl_c();
    EXPECT_EQ(finish(), kAborted) << slurp(dir_ / "stderr.txt");
    EXPECT_TRUE(terminal_given_back());
    EXPECT_EQ(fs::exists(dir_ / "defects" / "qrxlog-run.json"), c.record);
    if (c.record) {
      EXPECT_EQ(record()["aborted"]["stage"], "drive reset");
    }
  }
}

}  // namespace
