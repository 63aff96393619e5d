// What the services keep for one run of the program: the installed backend, the screen, the open
// files and text streams, the PCI BIOS's last word read, and the facts of the run that its end
// writes out. install_backend starts it afresh, as a new process has it; the layers above keep
// their own state (program_reset resets it).
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "platform/backend.h"
#include "platform/run_facts.h"
#include "platform/screen.h"

struct TextStream {
  static constexpr size_t kBufferBytes = 4096;
  bool in_use = false;
  bool failed = false;  // a write to the file lost data
  int fd = -1;
  size_t used = 0;
  std::array<char, kBufferBytes> buffer{};
};

namespace platform {

struct ProcessState {
  static constexpr int kMaxFiles = 16;
  static constexpr int kMaxStreams = 4;

  Backend backend;
  Screen screen;
  std::array<int, kMaxFiles> files{};  // handle -> host descriptor, -1 when free
  std::array<TextStream, kMaxStreams> streams{};
  // Called by sys_exit with the exit status once the files are closed and the screen is down:
  // what the run leaves besides its files (its record, its summary line). None when unset.
  void (*end_of_run)(int status) = nullptr;
  uint16_t pci_last_word = 0;  // the word of the last hw_pci_read_config_word that returned 0
  RunFacts run_facts{};
};

extern constinit ProcessState process_state;

inline ProcessState& state() {
  return process_state;
}

// Flushes and closes every open file and stream (the end of the process).
void close_all_files();

// Puts a file with `contents` at the DOS path, in place of what stood there, in one durable step;
// false when it could not be made (the earlier file, if any, is then left as it was). Outside the
// program's handles: for what the run leaves at its end.
bool replace_file(const char* dos_path, const std::string& contents);

}  // namespace platform

// The name under which every layer notes the facts of the run.
inline RunFacts& run_facts = platform::process_state.run_facts;
