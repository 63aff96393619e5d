/*
 * Assembles a text line in the shared line_buffer: line_clear sets it up, and the put functions
 * append at index and advance it.
 */
#include "convert/line_buffer.h"

#include <cstring>

using namespace convert;

namespace {

constexpr int kLineCr = 78;
constexpr int kLineLf = 79;

}  // namespace

void line_clear() {
  std::memset(line_buffer.text, kBlank, sizeof(line_buffer.text));
  // The line end sits at fixed places, so a shorter text written out at full length still ends in
  // CR LF.
  line_buffer.text[kLineCr] = kCr;
  line_buffer.text[kLineLf] = kLf;
  line_buffer.index = 0;
}

char line_hex_digit(uint16_t value) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  return kDigits[value & 0x0F];
}

void line_put_char(uint8_t ch) {
  line_buffer.text[line_buffer.index] = ch;
  ++line_buffer.index;
}

void line_put_text(const char* text) {
  for (; *text != '\0'; ++text) line_put_char(static_cast<uint8_t>(*text));
}

void line_put_hex4(uint16_t value) {
  for (int shift = 12; shift >= 0; shift -= 4) line_put_char(line_hex_digit(value >> shift));
}

void line_put_dec5(uint16_t value) {
  // 1234 gives 0, 1, 2, 3, 4; the loop ends when 1 / 10 becomes 0.
  for (uint16_t place = 10000; place != 0; place /= 10) {
    line_put_char(line_hex_digit((value / place) % 10));
  }
}
