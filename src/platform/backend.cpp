/*
 * Holds the one process state, which install_backend replaces whole; the accessors return
 * references into it.
 */
#include "platform/backend.h"

#include "platform/process_state.h"

namespace platform {

constinit ProcessState process_state{};

void install_backend(const Backend& backend) {
  process_state = ProcessState{};
  process_state.backend = backend;
  // Zero is a valid descriptor.
  process_state.files.fill(-1);
}

const Backend& backend() {
  return process_state.backend;
}

Screen& screen() {
  return process_state.screen;
}

}  // namespace platform
