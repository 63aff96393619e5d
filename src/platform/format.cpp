/*
 * Walks the format string once, passing plain characters straight on and expanding each conversion
 * as it is met. Integers are cut to 16 bits, turned into digits in reverse order and then written
 * out with sign and padding. All output passes through one counter, which supplies the return
 * value.
 */
#include "platform/format.h"

#include <cstdint>

namespace platform {

namespace {

// Digits of `value` in `base`, least significant first; returns how many.
int digits_of(uint32_t value, uint32_t base, char* out) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  int n = 0;
  // The loop runs at least once, so 0 gives one digit "0" rather than none.
  do {
    out[n++] = kDigits[value % base];
    value /= base;
  } while (value != 0);
  return n;
}

class Counter {
 public:
  explicit Counter(CharSink& sink) : sink_(sink) {}
  void put(char ch) {
    sink_.put(ch);
    ++count_;
  }
  int count() const { return count_; }

 private:
  CharSink& sink_;
  int count_ = 0;
};

void put_number(Counter& out, char conversion, int width, bool zero_pad, int arg) {
  // Room enough, as the magnitude is at most 65535: five decimal digits or four hexadecimal ones.
  char digits[8];
  bool negative = false;
  uint32_t magnitude;
  if (conversion == 'd') {
    const int16_t value = static_cast<int16_t>(arg);
    negative = value < 0;
    // Widened before it is negated, so -32768 gives 32768, which an int16_t cannot hold.
    magnitude = negative ? static_cast<uint32_t>(-static_cast<int32_t>(value))
                         : static_cast<uint32_t>(value);
  } else {
    magnitude = static_cast<uint16_t>(arg);
  }
  const int n = digits_of(magnitude, conversion == 'X' ? 16 : 10, digits);
  int pad = width - n - (negative ? 1 : 0);
  // The sign goes before zeros but after spaces: -42 in width 5 gives "-0042" or "  -42".
  if (zero_pad) {
    if (negative) out.put('-');
    for (; pad > 0; --pad) out.put('0');
  } else {
    for (; pad > 0; --pad) out.put(' ');
    if (negative) out.put('-');
  }
  for (int i = n - 1; i >= 0; --i) out.put(digits[i]);
}

}  // namespace

int format16(CharSink& sink, const char* format, va_list args) {
  Counter out(sink);
  for (const char* p = format; *p != '\0'; ++p) {
    if (*p != '%') {
      out.put(*p);
      continue;
    }
    const char* start = p++;
    if (*p == '%') {
      out.put('%');
      continue;
    }
    // The 0 is only looked at here; the loop below reads it as a digit that adds nothing, so
    // "%05d" gives width 5.
    const bool zero_pad = *p == '0';
    int width = 0;
    while (*p >= '0' && *p <= '9') width = width * 10 + (*p++ - '0');
    switch (*p) {
      case 's': {
        const char* text = va_arg(args, const char*);
        for (; *text != '\0'; ++text) out.put(*text);
        break;
      }
      case 'd':
      case 'u':
      case 'X':
        put_number(out, *p, width, zero_pad, va_arg(args, int));
        break;
      default:  // not a conversion of ours: copy it as it stands
        for (const char* q = start; q <= p && *q != '\0'; ++q) out.put(*q);
        // The format ended inside a conversion; going on would let the loop step past the
        // terminator.
        if (*p == '\0') return out.count();
        break;
    }
  }
  return out.count();
}

}  // namespace platform
