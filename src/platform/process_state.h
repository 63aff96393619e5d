// What the services keep for one run of the program: the installed backend, the screen, the open
// files and text streams. install_backend starts it afresh.
#pragma once

#include <array>
#include <cstddef>

#include "platform/backend.h"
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
};

ProcessState& state();

// Flushes and closes every open file and stream (the end of the process).
void close_all_files();

}  // namespace platform
