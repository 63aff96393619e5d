#include "platform/backend.h"

#include "platform/program_state.h"

constinit ProgramState program_state{};

namespace platform {

ProcessState& state() {
  return program_state.process;
}

void install_backend(const Backend& backend) {
  program_state = ProgramState{};
  ProcessState& s = program_state.process;
  s.backend = backend;
  s.files.fill(-1);
}

const Backend& backend() {
  return program_state.process.backend;
}

Screen& screen() {
  return program_state.process.screen;
}

}  // namespace platform
