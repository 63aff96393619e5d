// The 80 x 25 text screen: one code-page-866 byte per cell and the cursor, with the teletype
// rules of the original console (wrap at column 80, scroll below row 25, \n keeps the column).
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace platform {

class Screen {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;
  static constexpr uint8_t kBlank = 0x20;

  // All blank, cursor at (1, 1); constant, so that the program state needs no start-up code.
  constexpr Screen() {
    for (auto& row : cells_) row.fill(kBlank);
  }

  void clear();                     // all blank, cursor at (1, 1)
  void go_to(int column, int row);  // 1-based; outside the screen: ignored
  void put(uint8_t ch);             // at the cursor, moving it on
  void write(const std::string& bytes);

  int column() const { return column_; }
  int row() const { return row_; }
  uint8_t at(int column, int row) const { return cells_[row - 1][column - 1]; }
  // `length` bytes from (column, row), not past the end of the row.
  std::string text(int column, int row, int length) const;
  std::string row_text(int row) const { return text(1, row, kColumns); }
  // Counts updates, so that a renderer can tell whether anything changed.
  uint64_t generation() const { return generation_; }

 private:
  void line_feed();

  std::array<std::array<uint8_t, kColumns>, kRows> cells_{};
  int column_ = 1;
  int row_ = 1;
  uint64_t generation_ = 0;
};

// The screen as 25 lines of 80 characters in UTF-8, each ended by '\n'.
std::string screen_to_utf8(const Screen& screen);
// One code-page-866 byte as UTF-8: 0 as a blank, the other control codes and 0x7F as '?', the
// upper half from the built-in table (cp866_table.h).
std::string cp866_to_utf8(uint8_t byte);

}  // namespace platform
