// The 80 x 25 screen on a real terminal through ncurses, and the terminal's keyboard read without
// echo. When the process ends the final screen is printed again below, so it stays readable.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/backend.h"

struct screen;  // ncurses' SCREEN, so that the header needs no curses.h

namespace platform {

class CursesTerminal : public Display, public Keyboard {
 public:
  ~CursesTerminal() override;

  // Takes over the terminal. False, with the reason in `error`, when standard input or output is
  // not a terminal, TERM is unset or names no known terminal type, or the terminal is smaller
  // than 80 x 25; the terminal is then left as it was.
  bool start(std::string* error);

  void update(const Screen& screen, bool waiting_for_key) override;
  void finish(const Screen& screen) override;
  uint16_t get_key() override;

 private:
  void draw(const Screen& screen);
  void stop();
  void release();  // gives the terminal back and frees ncurses' screen

  ::screen* screen_ = nullptr;  // ncurses' SCREEN
  bool active_ = false;
  uint64_t drawn_generation_ = ~uint64_t{0};
  std::chrono::steady_clock::time_point last_draw_{};
  int pending_scan_code_ = -1;
};

}  // namespace platform
