// The one formatter behind con_print and text_print: the conversions %s, %d, %u and %X with an
// optional width (a leading 0 pads with zeros), every integer taken as a 16-bit value, as the
// card's original PC did (%d signed, %u and %X unsigned).
#pragma once

#include <cstdarg>

namespace platform {

// Receives the formatted characters one by one.
class CharSink {
 public:
  virtual ~CharSink() = default;
  virtual void put(char ch) = 0;
};

// Returns the number of characters produced. An unknown conversion is copied as it stands.
int format16(CharSink& sink, const char* format, va_list args);

}  // namespace platform
