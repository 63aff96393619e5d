/*
 * Reads text as a bounded unsigned number and refuses it unless the digits run to its very end.
 */
#include "sim/number_text.h"

#include <charconv>

namespace sim {

bool parse_digits(const char* begin, const char* end, int base, uint64_t max, uint64_t* out) {
  uint64_t value = 0;
  const auto [stop, ec] = std::from_chars(begin, end, value, base);
  if (begin == end || ec != std::errc() || stop != end || value > max) return false;
  *out = value;
  return true;
}

bool parse_number(const std::string& text, uint64_t max, uint64_t* out) {
  // A bare "0x" is only two characters long, so it is read as decimal and refused at the x.
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  return parse_digits(text.data() + (hex ? 2 : 0), text.data() + text.size(),
                      hex ? kHexadecimal : kDecimal, max, out);
}

}  // namespace sim
