// The screen in UTF-8 for terminals and dumps. Code page 866 is converted with iconv once, into a
// table of the 256 bytes.
#include <iconv.h>

#include <array>
#include <string>

#include "platform/screen.h"

namespace platform {

namespace {

constexpr uint8_t kFirstPrintable = 0x20;
constexpr uint8_t kDelete = 0x7F;

std::array<std::string, 256> build_table() {
  std::array<std::string, 256> table;
  iconv_t cd = iconv_open("UTF-8", "CP866");
  for (int b = 0; b < 256; ++b) {
    if (b < kFirstPrintable || b == kDelete) {
      table[b] = b == 0 ? " " : "?";  // a zero byte shows as blank; control codes have no glyph
      continue;
    }
    if (b < 0x80 || cd == reinterpret_cast<iconv_t>(-1)) {
      table[b] = b < 0x80 ? std::string(1, static_cast<char>(b)) : "?";
      continue;
    }
    char in[1] = {static_cast<char>(b)};
    char out[8];
    char* in_p = in;
    char* out_p = out;
    size_t in_left = 1;
    size_t out_left = sizeof out;
    if (iconv(cd, &in_p, &in_left, &out_p, &out_left) == static_cast<size_t>(-1)) {
      table[b] = "?";
    } else {
      table[b].assign(out, out_p);
    }
  }
  if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  return table;
}

const std::array<std::string, 256>& table() {
  static const std::array<std::string, 256> kTable = build_table();
  return kTable;
}

}  // namespace

std::string cp866_to_utf8(uint8_t byte) { return table()[byte]; }

std::string screen_to_utf8(const Screen& screen) {
  std::string out;
  for (int row = 1; row <= Screen::kRows; ++row) {
    for (int column = 1; column <= Screen::kColumns; ++column) {
      out += table()[screen.at(column, row)];
    }
    out += '\n';
  }
  return out;
}

}  // namespace platform
