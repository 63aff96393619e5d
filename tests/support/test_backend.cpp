/*
 * Gives a test a throwaway current directory and a platform backend made of simulated parts. The
 * directory object moves the whole process into a new directory and back again, so relative paths
 * resolve inside it while it lives. The machine object owns its parts, and installing it hands the
 * platform layer pointers to them, so it must outlive their use.
 */
#include "tests/support/test_backend.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

namespace test_support {

ScratchDir::ScratchDir() : previous_(std::filesystem::current_path()) {
  // mkdtemp writes the final name over the X's, so it needs a string it may change.
  std::string templ = (std::filesystem::temp_directory_path() / "qrx-test-XXXXXX").string();
  path_ = mkdtemp(templ.data());
  std::filesystem::current_path(path_);
}

ScratchDir::~ScratchDir() {
  // Leaves the directory before deleting it, so that the process does not stay in one that is
  // gone.
  std::filesystem::current_path(previous_);
  std::error_code ignored;
  // A test may have taken away the directory's permissions; without them its entries could not be
  // removed.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::string ScratchDir::read(const std::string& relative) const {
  std::ifstream in(path_ / relative, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void ScratchDir::write(const std::string& relative, const std::string& bytes) const {
  std::filesystem::create_directories((path_ / relative).parent_path());
  // The unnamed stream closes at the end of the statement, so the bytes can be read back on
  // return. A file already there is replaced.
  std::ofstream(path_ / relative, std::ios::binary) << bytes;
}

BareMachine::BareMachine(const sim::DiskOptions& disk, const std::string& c_drive)
    : files(disk), c_drive_(c_drive) {}

void BareMachine::install() {
  platform::Backend b;
  b.ports = &bus;
  b.pci = &pci;
  b.clock = &clock;
  b.keyboard = &keys;
  b.files = &files;
  b.process = &exit_;
  // Points into the member, not into the caller's string, which may be a temporary.
  b.c_drive_dir = c_drive_.c_str();
  platform::install_backend(b);
}

}  // namespace test_support
