/*
 * Flushes and closes stdout, so nothing may be printed there afterwards; success needs both steps.
 */
#include "platform/standard_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform {

bool finish_standard_output(const char* program) {
  errno = 0;
  const bool written = std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
  // Saved before fclose, which may change errno.
  const int write_error = errno;
  const bool closed = std::fclose(stdout) == 0;
  if (written && closed) return true;
  // May still be 0, since ferror also reports earlier failures.
  const int error = !written && write_error != 0 ? write_error : errno;
  std::fprintf(stderr, "%s: cannot write the standard output: %s\n", program,
               error != 0 ? std::strerror(error) : "a write failed");
  return false;
}

}  // namespace platform
