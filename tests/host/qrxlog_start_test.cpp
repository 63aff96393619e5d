// qrxlog run as a user without port access: it must refuse to start with one line on standard
// error, before the screen is touched and before anything is written in `defects`; asked for
// --help or --version it must print that and leave without touching the machine at all.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/io.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "host/qrxlog_options.h"

namespace {

namespace fs = std::filesystem;

constexpr int kNoPortAccessStatus = 4;
constexpr int kPortsOwnedByADriverStatus = 7;
constexpr int kBadOptionStatus = 2;
constexpr int kFileFailureStatus = 1;
constexpr int kConfigWarningsStatus = 11;
// Bounds a run that hangs: one that works takes a second, a few under valgrind on a busy machine.
constexpr int kRunLimitSeconds = 300;

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

class QrxlogStart : public testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "qrxlog-start-XXXXXX").string();
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    dir_ = templ;
    fs::create_directory(dir_ / "defects");
    // Open to everyone, so that a file the program wrote would be seen, not refused.
    for (const fs::path& p : {dir_, dir_ / "defects"}) fs::permissions(p, fs::perms::all);
    // Root drops to nobody, who may not reach the build tree: a clone under /root (mode 0700)
    // is out of its reach. So nobody runs a copy of the program in this directory.
    if (geteuid() == 0) {
      program_ = dir_ / "qrxlog";
      fs::copy_file(QRXLOG_BINARY, program_);
      fs::permissions(program_, fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
      ASSERT_TRUE(reachable_by_everyone(program_))
          << program_ << " lies where nobody cannot reach it: set TMPDIR to a directory that is";
    }
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  // A command prefix that runs the program without port access, or "" when none can be had.
  static std::string as_user_without_port_access(std::string* why_not) {
    if (geteuid() == 0) {
      const passwd* nobody = getpwnam("nobody");
      if (nobody == nullptr) {
        *why_not = "there is no user nobody to drop to";
        return "";
      }
      if (system("command -v setpriv >/dev/null") != 0) {
        *why_not = "setpriv is not installed";
        return "";
      }
      return "setpriv --reuid=" + std::to_string(nobody->pw_uid) +
             " --regid=" + std::to_string(nobody->pw_gid) + " --clear-groups ";
    }
    if (ioperm(0x80, 8, 1) == 0) {
      *why_not = "this user has port access and cannot drop it";
      return "";
    }
    return " ";
  }

  // Whether every directory above `path` lets everyone through.
  static bool reachable_by_everyone(const fs::path& path) {
    for (fs::path p = path.parent_path(); !p.empty(); p = p.parent_path()) {
      if ((fs::status(p).permissions() & fs::perms::others_exec) == fs::perms::none) return false;
      if (p == p.root_path()) break;
    }
    return true;
  }

  fs::path dir_;
  fs::path program_ = QRXLOG_BINARY;  // the one that the runs below start
};

TEST_F(QrxlogStart, WithoutPortAccessItSaysWhatIsNeededAndExitsBeforeTheScreen) {
  std::string why_not;
  const std::string prefix = as_user_without_port_access(&why_not);
  if (prefix.empty()) GTEST_SKIP() << why_not;

  const std::string command = "cd '" + dir_.string() + "' && timeout " +
                              std::to_string(kRunLimitSeconds) + " " + prefix + program_.string() +
                              " some ignored arguments </dev/null >out.txt 2>err.txt";
  const int wait_status = system(command.c_str());
  ASSERT_TRUE(WIFEXITED(wait_status)) << command;
  EXPECT_EQ(WEXITSTATUS(wait_status), kNoPortAccessStatus) << command;

  const std::string err = slurp(dir_ / "err.txt");
  static const std::regex kOneLine(
      "qrxlog: no access to I/O ports \\(ioperm: [^)\n]+\\); "
      "(run it as root on the PC that holds the QRX card|"
      "this kernel was built without I/O port access)\n");
  EXPECT_TRUE(std::regex_match(err, kOneLine)) << "standard error: " << err;
  EXPECT_EQ(slurp(dir_ / "out.txt"), "") << "the screen was touched";
  EXPECT_TRUE(fs::is_empty(dir_ / "defects"));
}

// Root on this machine, with the ports' owners listed as root sees them. Standard input and output
// are no terminal, so the run can never reach the program and its port accesses: a refusal that
// failed would end with status 6 (no terminal) instead.
TEST_F(QrxlogStart, AConfiguredBlockThatADriverOwnsIsRefusedBeforeTheScreen) {
  if (geteuid() != 0 || ioperm(0x80, 8, 1) != 0) GTEST_SKIP() << "needs root with port access";
  ioperm(0x80, 8, 0);
  struct Case {
    const char* config;   // the configuration's entries after [VEK_50]
    const char* ioports;  // the line of /proc/ioports that owns them
    const char* refusal;  // standard error
  };
  const Case cases[] = {
      {"QRX_EN=0001\r\nVENDOR=8086\r\nDEVICE=0003\r\nBAR_0=0CF8\r\nOFFSET=0206\r\n"
       "PCB_NUM=0003\r\nPCB_REV=0004\r\nPCB_ADR=0200\r\n",
       "0cf8-0cff : PCI conf1",
       "qrxlog: ports 0x0CF8-0x0CFF belong to PCI conf1 (0x0CF8-0x0CFF in /proc/ioports); BAR_0 in "
       "PCI_CONF.ADR must name the QRX card's own ports\n"},
      // No card to look for: the program would still send its commands to those ports.
      {"QRX_EN=0000\r\nVENDOR=8086\r\nDEVICE=0003\r\nBAR_0=03F8\r\nOFFSET=0206\r\n"
       "PCB_NUM=0003\r\nPCB_REV=0004\r\nPCB_ADR=0200\r\n",
       "  03f8-03ff : serial",
       "qrxlog: ports 0x03F8-0x03FF belong to serial (0x03F8-0x03FF in /proc/ioports); BAR_0 in "
       "PCI_CONF.ADR must name the QRX card's own ports\n"},
      // The PC's own primary disk channel, nested under the IDE function's address: a range the
      // card could use until the driver claimed it (the QEMU PC test loads ata_piix for this).
      {"QRX_EN=0000\r\nVENDOR=8086\r\nDEVICE=0003\r\nBAR_0=01F0\r\nOFFSET=0206\r\n"
       "PCB_NUM=0003\r\nPCB_REV=0004\r\nPCB_ADR=0200\r\n",
       "    01f0-01f7 : ata_piix",
       "qrxlog: ports 0x01F0-0x01F7 belong to ata_piix (0x01F0-0x01F7 in /proc/ioports); BAR_0 in "
       "PCI_CONF.ADR must name the QRX card's own ports\n"},
  };
  const std::string ioports = slurp("/proc/ioports");
  int run = 0;
  for (const Case& c : cases) {
    if (ioports.find(std::string(c.ioports) + "\n") == std::string::npos) continue;
    ++run;
    std::ofstream(dir_ / "PCI_CONF.ADR", std::ios::binary) << "[VEK_50]\r\n" << c.config;
    const std::string command = "cd '" + dir_.string() + "' && timeout " +
                                std::to_string(kRunLimitSeconds) + " " + program_.string() +
                                " </dev/null >out.txt 2>err.txt";
    const int wait_status = system(command.c_str());
    ASSERT_TRUE(WIFEXITED(wait_status)) << command;
    EXPECT_EQ(WEXITSTATUS(wait_status), kPortsOwnedByADriverStatus) << c.ioports;
    EXPECT_EQ(slurp(dir_ / "err.txt"), c.refusal);
    EXPECT_EQ(slurp(dir_ / "out.txt"), "") << "the screen was touched";
    EXPECT_TRUE(fs::is_empty(dir_ / "defects"));
  }
  if (run == 0) GTEST_SKIP() << "/proc/ioports here shows neither PCI conf1, serial nor ata_piix";
}

// The files that a run which touches nothing may open: the dynamic loader's cache, the shared
// libraries it maps, and the process's own entries in /proc, which a sanitizer's runtime reads.
// A port, the PCI bus (sysfs, procfs, pci.ids), the terminal (a tty, terminfo), PCI_CONF.ADR or
// defects would show up here as an open of anything else.
bool is_loader_file(const std::string& path) {
  return path == "/etc/ld.so.cache" || path.ends_with(".so") || path.find(".so.") != path.npos ||
         path.starts_with("/proc/self/");
}

// Every path that an open, openat or openat2 in an strace log names, and every ioperm or iopl.
struct Touches {
  std::vector<std::string> opened;
  std::vector<std::string> opened_for_writing;  // the whole lines
  std::vector<std::string> port_calls;
};
Touches touches_in(const std::string& trace) {
  static const std::regex kOpen("\\b(open|openat|openat2)\\((?:[^,\"]*, )?\"([^\"]*)\"");
  static const std::regex kPortCall("\\b(ioperm|iopl)\\(");
  static const std::regex kForWriting("O_WRONLY|O_RDWR|O_CREAT|O_TRUNC");
  Touches found;
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_search(line, m, kOpen)) {
      found.opened.push_back(m[2]);
      if (std::regex_search(line, kForWriting)) found.opened_for_writing.push_back(line);
    }
    if (std::regex_search(line, kPortCall)) found.port_calls.push_back(line);
  }
  return found;
}

TEST(QrxlogHelpText, SaysHowToUseItWithinAnEightyColumnTerminal) {
  const std::string help = qrxlog_help();
  EXPECT_TRUE(help.starts_with("usage: qrxlog [--help | --version | --check-config]\n")) << help;
  // Every status of qrxlog's outcomes and refusals has its line.
  for (const char* status : {"\n  0   ", "\n  1   ", "\n  2   ", "\n  4   ", "\n  5   ", "\n  6   ",
                             "\n  7   ", "\n  9   ", "\n  10  ", "\n  11  ", "\n  130 "}) {
    EXPECT_NE(help.find(status), help.npos) << "no line for status" << status;
  }
  EXPECT_NE(help.find(QRX_C_DRIVE_DIR "/PCI_CONF.ADR"), help.npos) << help;
  ASSERT_TRUE(help.ends_with("\n"));
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 79u) << line;
  EXPECT_EQ(qrxlog_version(), "qrxlog " QRX_PROJECT_VERSION "\n");
}

// Run as a user without port access, in a session without a controlling terminal: a port, PCI
// or terminal access that failed would change the exit status or the output. Run once more under
// strace, where an access that was only tried shows in the trace (with the sanitizers' leak check
// off there, since it cannot work under ptrace). A mistyped option is refused the same way.
TEST_F(QrxlogStart, HelpVersionAndABadOptionLeaveWithoutTouchingTheMachine) {
  std::string why_not;
  const std::string prefix = as_user_without_port_access(&why_not);
  if (prefix.empty()) GTEST_SKIP() << why_not;
  if (system("command -v strace >/dev/null && command -v setsid >/dev/null") != 0) {
    GTEST_SKIP() << "strace or setsid is not installed";
  }
  const std::string traced =
      "env ASAN_OPTIONS=detect_leaks=0 strace -f -qq -o trace.txt "
      "-e trace=open,openat,openat2,ioperm,iopl ";
  const struct {
    const char* args;
    int status;
    std::string out;
    std::string err;
  } cases[] = {
      {"--help", 0, qrxlog_help(), ""},
      {"--version", 0, qrxlog_version(), ""},
      {"some --version ignored --help arguments", 0, qrxlog_help(), ""},
      {"--version ignored", 0, qrxlog_version(), ""},
      {"--hlep", kBadOptionStatus, "", qrxlog_usage_error("--hlep")},
      {"-h", kBadOptionStatus, "", qrxlog_usage_error("-h")},
      {"--version --ignored", kBadOptionStatus, "", qrxlog_usage_error("--ignored")},
  };
  for (const auto& c : cases) {
    for (const std::string& watch : {std::string(), traced}) {
      SCOPED_TRACE(std::string(c.args) + (watch.empty() ? "" : ", under strace"));
      const std::string command = "cd '" + dir_.string() + "' && timeout " +
                                  std::to_string(kRunLimitSeconds) + " setsid --wait " + prefix +
                                  watch + program_.string() + " " + c.args +
                                  " </dev/null >out.txt 2>err.txt";
      const int wait_status = system(command.c_str());
      ASSERT_TRUE(WIFEXITED(wait_status)) << command;
      EXPECT_EQ(WEXITSTATUS(wait_status), c.status) << command;
      EXPECT_EQ(slurp(dir_ / "out.txt"), c.out);
      EXPECT_EQ(slurp(dir_ / "err.txt"), c.err);
      EXPECT_TRUE(fs::is_empty(dir_ / "defects"));
    }
    const std::string trace = slurp(dir_ / "trace.txt");
    ASSERT_NE(trace, "") << "strace wrote no trace";
    const Touches touched = touches_in(trace);
    EXPECT_FALSE(touched.opened.empty()) << "no open seen: the trace is not read right\n" << trace;
    for (const std::string& path : touched.opened) {
      EXPECT_TRUE(is_loader_file(path)) << "opened " << path;
    }
    EXPECT_TRUE(touched.port_calls.empty()) << touched.port_calls.front();
  }
}

// --check-config reads the configuration, the kernel's list of port owners and its list of PCI
// functions with their drivers, and nothing else: no port, no configuration space written, no
// terminal. Its findings give their own status.
TEST_F(QrxlogStart, CheckConfigReadsOnlyTheConfigurationAndThePortOwners) {
  std::string why_not;
  const std::string prefix = as_user_without_port_access(&why_not);
  if (prefix.empty()) GTEST_SKIP() << why_not;
  if (system("command -v strace >/dev/null && command -v setsid >/dev/null") != 0) {
    GTEST_SKIP() << "strace or setsid is not installed";
  }
  std::ofstream(dir_ / "PCI_CONF.ADR", std::ios::binary)
      << "[VEK_50]\r\nQRX_EN=0001\r\nVENDOR=8086\r\nDEVICE=0003\r\nBAR_0=01e8\r\nOFFSET=0206\r\n"
         "PCB_NUM=0003\r\nPCB_REV=0004\r\nPCB_ADR=0200\r\n";
  const std::string command = "cd '" + dir_.string() + "' && timeout " +
                              std::to_string(kRunLimitSeconds) + " setsid --wait " + prefix +
                              "env ASAN_OPTIONS=detect_leaks=0 strace -f -qq -o trace.txt " +
                              "-e trace=open,openat,openat2,ioperm,iopl " + program_.string() +
                              " --check-config </dev/null >out.txt 2>err.txt";
  const int wait_status = system(command.c_str());
  ASSERT_TRUE(WIFEXITED(wait_status)) << command;
  EXPECT_EQ(WEXITSTATUS(wait_status), kConfigWarningsStatus);
  const std::string out = slurp(dir_ / "out.txt");
  EXPECT_NE(out.find("\n  BAR_0=01e8: only 0-9 and upper-case A-F are hexadecimal digits here; the "
                     "program reads 'e' as 46, so BAR_0 is 0x03E8\n"),
            out.npos)
      << out;
  EXPECT_EQ(slurp(dir_ / "err.txt"), "");
  const Touches touched = touches_in(slurp(dir_ / "trace.txt"));
  for (const std::string& path : touched.opened) {
    EXPECT_TRUE(is_loader_file(path) || path == "/proc/ioports" || path.ends_with("PCI_CONF.ADR") ||
                path == "." || path == QRX_C_DRIVE_DIR || path.starts_with("/sys/bus/pci/devices"))
        << "opened " << path;
  }
  EXPECT_TRUE(touched.opened_for_writing.empty()) << touched.opened_for_writing.front();
  EXPECT_TRUE(touched.port_calls.empty()) << touched.port_calls.front();
  EXPECT_TRUE(fs::is_empty(dir_ / "defects"));
}

// A full disk behind standard output: what qrxlog printed never arrived, and it says so in one
// line, with a status that is not success.
TEST_F(QrxlogStart, PrintingToAFullDiskIsAFailureWithOneLine) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "this machine has no /dev/full";
  for (const char* option : {"--help", "--version", "--check-config"}) {
    SCOPED_TRACE(option);
    const std::string command = "cd '" + dir_.string() + "' && timeout " +
                                std::to_string(kRunLimitSeconds) + " " + QRXLOG_BINARY + " " +
                                option + " </dev/null >/dev/full 2>err.txt";
    const int wait_status = system(command.c_str());
    ASSERT_TRUE(WIFEXITED(wait_status)) << command;
    EXPECT_EQ(WEXITSTATUS(wait_status), kFileFailureStatus);
    EXPECT_EQ(slurp(dir_ / "err.txt"),
              "qrxlog: cannot write the standard output: No space left on device\n");
  }
}

}  // namespace
