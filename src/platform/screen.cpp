/*
 * Keeps the cursor on a real cell between calls: go_to refuses outside positions, and put wraps or
 * scrolls right after storing, so put can index cells_ without a check.
 */
#include "platform/screen.h"

namespace platform {

namespace {
constexpr uint8_t kLineFeed = '\n';
constexpr uint8_t kCarriageReturn = '\r';
}  // namespace

void Screen::clear() {
  for (auto& row : cells_) row.fill(kBlank);
  column_ = 1;
  row_ = 1;
  ++generation_;
}

void Screen::go_to(int column, int row) {
  if (column < 1 || column > kColumns || row < 1 || row > kRows) return;
  column_ = column;
  row_ = row;
  ++generation_;
}

void Screen::line_feed() {
  if (row_ < kRows) {
    ++row_;
    return;
  }
  // On row 25 the rows move up, top first, so that each is copied before it is overwritten; the
  // cursor stays put.
  for (int r = 0; r + 1 < kRows; ++r) cells_[r] = cells_[r + 1];
  cells_[kRows - 1].fill(kBlank);
}

void Screen::put(uint8_t ch) {
  ++generation_;
  if (ch == kLineFeed) {
    line_feed();
  } else if (ch == kCarriageReturn) {
    column_ = 1;
  } else {
    cells_[row_ - 1][column_ - 1] = ch;
    // After a character at (80, 25) the screen scrolls at once and the cursor stands at (1, 25).
    if (++column_ > kColumns) {
      column_ = 1;
      line_feed();
    }
  }
}

void Screen::write(const std::string& bytes) {
  for (char ch : bytes) put(static_cast<uint8_t>(ch));
}

std::string Screen::text(int column, int row, int length) const {
  std::string out;
  if (row < 1 || row > kRows || column < 1 || column > kColumns) return out;
  for (int c = column; c < column + length && c <= kColumns; ++c) {
    out.push_back(static_cast<char>(cells_[row - 1][c - 1]));
  }
  return out;
}

}  // namespace platform
