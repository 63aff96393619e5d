#include "terminal/curses_terminal.h"

#include <curses.h>
#include <langinfo.h>
#include <term.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/interrupt.h"
#include "platform/services.h"

namespace platform {

namespace {

// Redraws at most this often while the program runs on; always before a key is read.
constexpr std::chrono::milliseconds kRedrawInterval{30};
constexpr int kEscDelayMs = 25;
// A key wait looks this often whether the operator has pressed Ctrl+C.
constexpr int kKeyPollMs = 100;

constexpr uint16_t kKeyEnter = 13;
constexpr uint16_t kKeyBackspace = 8;
constexpr uint16_t kExtendedPrefix = 0;

// PC keyboard scan codes of the extended keys.
int scan_code_of(int key) {
  if (key >= KEY_F(1) && key <= KEY_F(10)) return 0x3B + (key - KEY_F(1));
  switch (key) {
    case KEY_UP:
      return 0x48;
    case KEY_DOWN:
      return 0x50;
    case KEY_LEFT:
      return 0x4B;
    case KEY_RIGHT:
      return 0x4D;
    case KEY_HOME:
      return 0x47;
    case KEY_END:
      return 0x4F;
    case KEY_PPAGE:
      return 0x49;
    case KEY_NPAGE:
      return 0x51;
    case KEY_IC:
      return 0x52;
    case KEY_DC:
      return 0x53;
    default:
      return -1;
  }
}

// The screen's characters go to the terminal in UTF-8, and ncurses writes a character by the
// character set of the locale. The C library's own UTF-8 locale, for those characters alone.
constexpr const char* kUtf8 = "UTF-8";
constexpr const char* kUtf8Locale = "C.UTF-8";

// Takes the user's locale, and when its character set is not UTF-8 (LC_ALL=C, say, which would
// turn every Cyrillic letter into two bytes of escapes and shift the rows) the UTF-8 locale for
// characters. False, with the reason in `error`, when that cannot be had.
bool use_utf8_characters(std::string* error) {
  std::setlocale(LC_ALL, "");
  if (std::strcmp(nl_langinfo(CODESET), kUtf8) == 0) return true;
  const std::string codeset = nl_langinfo(CODESET);
  if (std::setlocale(LC_CTYPE, kUtf8Locale) != nullptr) return true;
  *error = "the locale's character set is " + codeset + ", not " + kUtf8 + ", and the locale " +
           kUtf8Locale + " cannot be had: the screen's Cyrillic letters cannot be shown";
  return false;
}

// Whether terminfo knows the type. Asked apart from newterm, which keeps memory that nothing can
// free when it fails; setupterm writes nothing to the terminal.
bool known_terminal_type(const char* type) {
  int error = 0;
  if (setupterm(type, STDOUT_FILENO, &error) != OK) return false;
  del_curterm(cur_term);
  return true;
}

}  // namespace

CursesTerminal::~CursesTerminal() {
  stop();
}

bool CursesTerminal::start(std::string* error) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    *error = "standard input and output must be a terminal";
    return false;
  }
  // newterm, not initscr: initscr ends the process itself, with its own status, on a terminal
  // type it does not know.
  const char* type = std::getenv("TERM");
  if (type == nullptr || *type == '\0') {
    *error = "TERM is not set, so the terminal cannot be used";
    return false;
  }
  if (!use_utf8_characters(error)) return false;
  screen_ = known_terminal_type(type) ? newterm(type, stdout, stdin) : nullptr;
  if (screen_ == nullptr) {
    *error = std::string("the terminal type '") + type + "' (TERM) is unknown";
    return false;
  }
  if (LINES < Screen::kRows || COLS < Screen::kColumns) {
    // Not `lines`: term.h makes that name a macro.
    const int terminal_rows = LINES;
    const int terminal_columns = COLS;
    release();
    *error = "the terminal is " + std::to_string(terminal_columns) + "x" +
             std::to_string(terminal_rows) + "; it must be at least 80x25";
    return false;
  }
  cbreak();
  noecho();
  keypad(stdscr, TRUE);
  set_escdelay(kEscDelayMs);
  timeout(kKeyPollMs);
  active_ = true;
  return true;
}

void CursesTerminal::release() {
  endwin();
  delscreen(screen_);
  screen_ = nullptr;
}

void CursesTerminal::stop() {
  if (!active_) return;
  release();
  active_ = false;
}

void CursesTerminal::draw(const Screen& screen) {
  for (int row = 1; row <= Screen::kRows; ++row) {
    std::string line;
    for (int column = 1; column <= Screen::kColumns; ++column) {
      line += cp866_to_utf8(screen.at(column, row));
    }
    mvaddstr(row - 1, 0, line.c_str());
  }
  move(screen.row() - 1, screen.column() - 1);
  refresh();
  drawn_generation_ = screen.generation();
  last_draw_ = std::chrono::steady_clock::now();
}

void CursesTerminal::update(const Screen& screen, bool waiting_for_key) {
  if (!active_ || screen.generation() == drawn_generation_) return;
  if (waiting_for_key || std::chrono::steady_clock::now() - last_draw_ >= kRedrawInterval) {
    draw(screen);
  }
}

void CursesTerminal::finish(const Screen& screen) {
  if (!active_) return;
  // The last changes may have come within the redraw interval: the terminal shows them too.
  if (screen.generation() != drawn_generation_) draw(screen);
  stop();
  std::fputs(screen_to_utf8(screen).c_str(), stdout);
  std::fflush(stdout);
}

uint16_t CursesTerminal::get_key() {
  if (pending_scan_code_ >= 0) {
    const int code = pending_scan_code_;
    pending_scan_code_ = -1;
    return static_cast<uint16_t>(code);
  }
  for (;;) {
    // Ctrl+C raises the flag (the terminal turns it into SIGINT): the wait ends with its key.
    if (interrupt_requested()) return key_code::kCtrlC;
    const int key = getch();
    if (key == ERR) {  // no key yet (or the terminal hung up): the operator's wait goes on
      napms(kEscDelayMs);
      continue;
    }
    if (key == '\n' || key == KEY_ENTER) return kKeyEnter;
    if (key == KEY_BACKSPACE) return kKeyBackspace;
    if (key >= 0 && key <= 0xFF) return static_cast<uint16_t>(key);
    const int scan = scan_code_of(key);
    if (scan >= 0) {
      pending_scan_code_ = scan;
      return kExtendedPrefix;
    }
    // Anything else (a resize, a mouse event) is not a key press.
  }
}

}  // namespace platform
