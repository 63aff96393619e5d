// Console and keyboard services over the screen model and the backend's display and keyboard.
#include <cstdarg>

#include "platform/format.h"
#include "platform/interrupt.h"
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
  platform::stop_if_interrupted();
  platform::screen().clear();
  show(false);
}

void con_goto(uint16_t column, uint16_t row) {
  platform::stop_if_interrupted();
  platform::screen().go_to(column, row);
}

int con_print(const char* format, ...) {
  platform::stop_if_interrupted();
  ScreenSink sink;
  va_list args;
  va_start(args, format);
  const int count = platform::format16(sink, format, args);
  va_end(args);
  show(false);
  return count;
}

// Ctrl+C at a prompt ends the run, as on the card's own PC, whether it comes as the signal or
// as its key.
uint16_t con_get_key() {
  platform::stop_if_interrupted();
  show(true);
  const uint16_t key = platform::backend().keyboard->get_key() & 0xFF;
  if (key == key_code::kCtrlC) platform::request_interrupt();
  platform::stop_if_interrupted();
  return key;
}

void con_wait_for_esc() {
  for (uint16_t key = con_get_key(); key != key_code::kEsc; key = con_get_key()) {
    if (key == key_code::kExtended) con_get_key();
  }
}
