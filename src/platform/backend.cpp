#include "platform/backend.h"

#include "platform/process_state.h"

namespace platform {

ProcessState& state() {
  static ProcessState the_state;
  return the_state;
}

void install_backend(const Backend& backend) {
  ProcessState& s = state();
  s.backend = backend;
  s.screen.clear();
  s.files.fill(-1);
  for (TextStream& stream : s.streams) stream = TextStream{};
}

const Backend& backend() { return state().backend; }

Screen& screen() { return state().screen; }

}  // namespace platform
