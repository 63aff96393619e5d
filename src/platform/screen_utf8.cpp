// The screen in UTF-8 for terminals and dumps, from a table of the 256 bytes made at compile time.
#include <algorithm>
#include <array>
#include <string>

#include "platform/cp866_table.h"
#include "platform/screen.h"

namespace platform {

namespace {

constexpr uint8_t kFirstPrintable = 0x20;
constexpr uint8_t kDelete = 0x7F;
constexpr int kByteValues = 256;

// Holds up to four bytes with no closing zero, so a reader must take size along with them.
struct Glyph {
  char bytes[4];
  size_t size;
};

constexpr Glyph kBlankGlyph = {{' '}, 1};    // a zero byte shows as a blank
constexpr Glyph kUnknownGlyph = {{'?'}, 1};  // control codes have no glyph here

// build_table copies each entry into bytes without a length check of its own; an empty entry would
// drop a cell and shift the rest of its row.
static_assert(std::ranges::all_of(kCp866UpperHalf,
                                  [](std::string_view utf8) {
                                    return !utf8.empty() && utf8.size() <= sizeof Glyph::bytes;
                                  }),
              "every byte of the upper half has a character that fits a glyph");

constexpr std::array<Glyph, kByteValues> build_table() {
  std::array<Glyph, kByteValues> table{};
  for (int b = 0; b < kByteValues; ++b) {
    Glyph& g = table[b];
    // Zero must be tested first: it is also below kFirstPrintable and would otherwise come out as
    // '?'.
    if (b == 0) {
      g = kBlankGlyph;
    } else if (b < kFirstPrintable || b == kDelete) {
      g = kUnknownGlyph;
    } else if (b < kCp866FirstUpper) {
      // Plain ASCII is its own UTF-8: 0x41 stays the single byte 0x41.
      g = Glyph{{static_cast<char>(b)}, 1};
    } else {
      const std::string_view utf8 = kCp866UpperHalf[b - kCp866FirstUpper];
      std::ranges::copy(utf8, g.bytes);
      g.size = utf8.size();
    }
  }
  return table;
}

// Indexed by the byte itself; with 256 entries no uint8_t can fall outside.
constexpr std::array<Glyph, kByteValues> kGlyphs = build_table();

}  // namespace

std::string cp866_to_utf8(uint8_t byte) {
  const Glyph& g = kGlyphs[byte];
  return std::string(g.bytes, g.size);
}

std::string screen_to_utf8(const Screen& screen) {
  std::string out;
  for (int row = 1; row <= Screen::kRows; ++row) {
    for (int column = 1; column <= Screen::kColumns; ++column) {
      // Appends straight from the table, which spares a temporary string for each of the 2000
      // cells.
      const Glyph& g = kGlyphs[screen.at(column, row)];
      out.append(g.bytes, g.size);
    }
    out += '\n';
  }
  return out;
}

}  // namespace platform
