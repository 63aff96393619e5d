// A private working directory for a fuzzer process: made once, entered, and holding an empty
// `defects` directory, as the program expects to find it.
#pragma once

#include <string>

namespace fuzz {

// Creates a fresh directory under /dev/shm (under TMPDIR when that is set, or when the host has no
// /dev/shm) and changes into it. Aborts when it cannot, since no input could be run then.
void enter_scratch_dir();

// Removes every file in ./defects (leaving the directory itself), and PCI_CONF.ADR.
void clear_scratch_dir();

// The whole content of a file, and whether it exists.
bool read_file(const std::string& path, std::string* bytes);

}  // namespace fuzz
