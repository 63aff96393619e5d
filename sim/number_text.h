// Numbers as the simulator's tools take them on their command lines and in their input files.
#pragma once

#include <cstdint>
#include <string>

namespace sim {

constexpr int kDecimal = 10, kHexadecimal = 16;

// Digits in `base` alone, from 0 to `max`; `out` is left alone when they are not.
bool parse_digits(const char* begin, const char* end, int base, uint64_t max, uint64_t* out);

// A decimal number, or hexadecimal after 0x, from 0 to `max`.
bool parse_number(const std::string& text, uint64_t max, uint64_t* out);

}  // namespace sim
