// Reading the sector buffer, which holds every data word high byte first, by data word and by
// the byte order in which the drive delivers a sector (byte 2n is the low byte of word n).
#pragma once

#include <cstdint>

#include "ata/ata_pio.h"

inline uint8_t sector_word_high(int word) {
  return sector_buffer[2 * word];
}
inline uint8_t sector_word_low(int word) {
  return sector_buffer[2 * word + 1];
}
inline uint16_t sector_word(int word) {
  return static_cast<uint16_t>(sector_word_high(word) << 8 | sector_word_low(word));
}
// Byte `n` of the sector as the drive delivered it.
inline uint8_t sector_byte(int n) {
  return n % 2 == 0 ? sector_word_low(n / 2) : sector_word_high(n / 2);
}
