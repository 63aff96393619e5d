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
constexpr uint8_t kFirstNonAscii = 0x80;

struct Glyph {
  char bytes[4];
  size_t size;
};

constexpr Glyph kBlankGlyph = {{' '}, 1};      // a zero byte shows as a blank
constexpr Glyph kUnknownGlyph = {{'?'}, 1};    // control codes have no glyph here

std::array<Glyph, 256> build_table() {
  std::array<Glyph, 256> table{};
  iconv_t cd = iconv_open("UTF-8", "CP866");
  const bool have_iconv = cd != reinterpret_cast<iconv_t>(-1);
  for (int b = 0; b < 256; ++b) {
    Glyph& g = table[b];
    if (b == 0) {
      g = kBlankGlyph;
    } else if (b < kFirstPrintable || b == kDelete) {
      g = kUnknownGlyph;
    } else if (b < kFirstNonAscii) {
      g = Glyph{{static_cast<char>(b)}, 1};
    } else {
      char in[1] = {static_cast<char>(b)};
      char* in_p = in;
      char* out_p = g.bytes;
      size_t in_left = 1;
      size_t out_left = sizeof g.bytes;
      const bool ok =
          have_iconv && iconv(cd, &in_p, &in_left, &out_p, &out_left) != static_cast<size_t>(-1);
      g.size = static_cast<size_t>(out_p - g.bytes);
      if (!ok) g = kUnknownGlyph;
    }
  }
  if (have_iconv) iconv_close(cd);
  return table;
}

const Glyph& glyph(uint8_t byte) {
  static const std::array<Glyph, 256> kTable = build_table();
  return kTable[byte];
}

}  // namespace

bool cp866_converts() {
  const Glyph& first = glyph(kFirstNonAscii);
  return !(first.size == kUnknownGlyph.size && first.bytes[0] == kUnknownGlyph.bytes[0]);
}

std::string cp866_to_utf8(uint8_t byte) {
  const Glyph& g = glyph(byte);
  return std::string(g.bytes, g.size);
}

std::string screen_to_utf8(const Screen& screen) {
  std::string out;
  for (int row = 1; row <= Screen::kRows; ++row) {
    for (int column = 1; column <= Screen::kColumns; ++column) {
      const Glyph& g = glyph(screen.at(column, row));
      out.append(g.bytes, g.size);
    }
    out += '\n';
  }
  return out;
}

}  // namespace platform
