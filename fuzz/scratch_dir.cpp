#include "fuzz/scratch_dir.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fuzz {

namespace fs = std::filesystem;

namespace {

std::string& scratch_path() {
  static std::string path;
  return path;
}

void remove_scratch_dir() {
  std::error_code ignored;
  fs::remove_all(scratch_path(), ignored);
}

// Every input writes, reads back and removes five files: in memory when the host has a memory
// file system and TMPDIR names no other place, as that spares each run the disk's journal.
fs::path scratch_parent() {
  constexpr const char* kMemoryFileSystem = "/dev/shm";
  std::error_code ignored;
  if (std::getenv("TMPDIR") == nullptr && fs::is_directory(kMemoryFileSystem, ignored)) {
    return kMemoryFileSystem;
  }
  return fs::temp_directory_path();
}

}  // namespace

void enter_scratch_dir() {
  std::string pattern = (scratch_parent() / "qrx_fuzz_XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr || chdir(pattern.c_str()) != 0) {
    std::perror("qrx fuzz: scratch directory");
    std::abort();
  }
  scratch_path() = pattern;
  std::atexit(remove_scratch_dir);
  fs::create_directory("defects");
}

void clear_scratch_dir() {
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator("defects")) fs::remove(entry.path(), ignored);
  fs::remove("PCI_CONF.ADR", ignored);
}

bool read_file(const std::string& path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

}  // namespace fuzz
