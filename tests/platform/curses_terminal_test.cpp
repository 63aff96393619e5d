// The terminal taken over in a pseudo-terminal of its own, in a child process: a TERM that is
// unset or names no known type is refused with the reason, the process goes on (ncurses must not
// end it with a status of its own), and nothing is written to the terminal.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>

#include "terminal/curses_terminal.h"

namespace {

// The child's status when start() refused, and when it took the terminal.
constexpr int kRefused = 42;
constexpr int kStarted = 43;
constexpr unsigned short kRows = 25, kColumns = 80;
constexpr char kEscape = '\x1b';

struct ChildRun {
  int status = -1;     // exit status; -1 when it did not exit
  std::string output;  // everything it wrote to the terminal
};

// What the child starts with, and what it draws once it has the terminal.
struct ChildSetup {
  std::optional<std::string> term;  // nullopt: unset
  std::optional<std::string> lc_all;
  std::string drawn;  // bytes of the screen (code page 866) at its top left; none when empty
};

// Runs start() as set up on an 80 x 25 pseudo-terminal.
ChildRun run_on_terminal(const ChildSetup& setup) {
  const std::optional<std::string>& term = setup.term;
  winsize size{};
  size.ws_row = kRows;
  size.ws_col = kColumns;
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid == 0) {
    if (term) {
      setenv("TERM", term->c_str(), 1);
    } else {
      unsetenv("TERM");
    }
    if (setup.lc_all) setenv("LC_ALL", setup.lc_all->c_str(), 1);
    int status = kStarted;
    {
      platform::CursesTerminal terminal;  // gives the terminal back when it goes
      std::string error;
      if (!terminal.start(&error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::fflush(stderr);
        status = kRefused;
      } else if (!setup.drawn.empty()) {
        platform::Screen screen;
        screen.write(setup.drawn);
        terminal.update(screen, true);
      }
    }
    _exit(status);
  }
  ChildRun run;
  if (pid < 0) return run;
  char buffer[256];
  for (;;) {
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n > 0) {
      run.output.append(buffer, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // EIO once the child has closed its side
    }
  }
  close(master);
  int wait_status = 0;
  waitpid(pid, &wait_status, 0);
  if (WIFEXITED(wait_status)) run.status = WEXITSTATUS(wait_status);
  return run;
}

ChildRun start_with_term(const std::optional<std::string>& term) {
  return run_on_terminal({term, std::nullopt, ""});
}

TEST(CursesTerminal, AnUnsetOrUnknownTermIsRefusedWithItsReasonAndNothingDrawn) {
  struct Case {
    std::optional<std::string> term;
    std::string reason;
  };
  const Case cases[] = {
      {std::nullopt, "TERM is not set, so the terminal cannot be used\r\n"},
      {"", "TERM is not set, so the terminal cannot be used\r\n"},
      {"qrx-no-such-terminal", "the terminal type 'qrx-no-such-terminal' (TERM) is unknown\r\n"},
  };
  for (const Case& c : cases) {
    const ChildRun run = start_with_term(c.term);
    EXPECT_EQ(run.status, kRefused) << c.term.value_or("(unset)") << ": " << run.output;
    EXPECT_EQ(run.output, c.reason);
  }
}

TEST(CursesTerminal, AKnownTermOnALargeEnoughTerminalIsTakenOver) {
  const ChildRun run = start_with_term("xterm");
  EXPECT_EQ(run.status, kStarted) << run.output;
  EXPECT_NE(run.output.find(kEscape), std::string::npos) << "the terminal was not set up";
}

// The Cyrillic letters of "ТЕСТ ABORT" (code page 866) reach the terminal in UTF-8 whatever
// the locale's character set: a locale of another one is not used for them.
TEST(CursesTerminal, CyrillicLettersReachTheTerminalInUtf8InEveryLocale) {
  const std::string cp866 = "\x92\x85\x91\x92 ABORT";
  const std::string utf8 = "\xD0\xA2\xD0\x95\xD0\xA1\xD0\xA2 ABORT";
  for (const char* locale : {"C", "POSIX", "C.UTF-8"}) {
    SCOPED_TRACE(locale);
    const ChildRun run = run_on_terminal({"xterm", locale, cp866});
    EXPECT_EQ(run.status, kStarted) << run.output;
    EXPECT_NE(run.output.find(utf8), std::string::npos) << run.output;
  }
}

}  // namespace
