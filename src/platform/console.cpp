// Console and keyboard services over the screen model and the backend's display and keyboard.
#include <cstdarg>

#include "platform/format.h"
#include "platform/process_state.h"
#include "platform/services.h"

namespace {

class ScreenSink : public platform::CharSink {
 public:
  void put(char ch) override { platform::screen().put(static_cast<uint8_t>(ch)); }
};

void show(bool waiting_for_key) {
  const platform::Backend& b = platform::backend();
  if (b.display != nullptr) b.display->update(platform::screen(), waiting_for_key);
}

}  // namespace

void con_clear() {
  platform::screen().clear();
  show(false);
}

void con_goto(uint16_t column, uint16_t row) {
  platform::screen().go_to(column, row);
}

int con_print(const char* format, ...) {
  ScreenSink sink;
  va_list args;
  va_start(args, format);
  const int count = platform::format16(sink, format, args);
  va_end(args);
  show(false);
  return count;
}

uint16_t con_get_key() {
  show(true);
  return platform::backend().keyboard->get_key() & 0xFF;
}

void con_wait_for_esc() {
  for (uint16_t key = con_get_key(); key != key_code::kEsc; key = con_get_key()) {
    if (key == key_code::kExtended) con_get_key();
  }
}
