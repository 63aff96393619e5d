/*
 * Flushes std::cout first, because by default it hands its bytes to stdout, then flushes and
 * closes stdout.
 */
#include "platform/stdout_check.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace platform {

bool close_stdout(const char* program) {
  errno = 0;
  std::cout.flush();
  const bool stream_failed = std::cout.fail();
  const bool stdio_failed = std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
  int error = errno;
  const bool close_failed = std::fclose(stdout) != 0;
  // The close supplies the reason only when the flushes left none; if errno is still 0, the
  // message names none.
  if (error == 0) error = errno;
  if (!stream_failed && !stdio_failed && !close_failed) return true;
  std::fprintf(stderr, "%s: cannot write the standard output%s%s\n", program,
               error != 0 ? ": " : "", error != 0 ? std::strerror(error) : "");
  return false;
}

}  // namespace platform
