// The one text line from which the lines of defect.txt are assembled character by character.
#pragma once

#include <cstdint>

#include "convert/convert_constants.h"

constexpr int kLineBytes = 80;

// The one text line from which the lines of defect.txt are assembled character by character.
struct LineBuffer {
  uint8_t text[kLineBytes];
  uint16_t index;  // where the next character goes; callers keep it below 78
};

// Part of the conversion's state (convert_state.h), reset with it.
extern constinit LineBuffer line_buffer;

// 78 blanks, CR, LF; index 0.
void line_clear();
// The low 4 bits of `value` as "0".."9", "A".."F".
char line_hex_digit(uint16_t value);
void line_put_char(uint8_t ch);
// Appends a zero-terminated text, one character at a time.
void line_put_text(const char* text);
// Four upper-case hexadecimal digits, most significant first.
void line_put_hex4(uint16_t value);
// Exactly five decimal digits with leading zeros.
void line_put_dec5(uint16_t value);
