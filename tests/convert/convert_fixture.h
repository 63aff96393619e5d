// A fresh working directory per test, with or without defects\, and the files read back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/test_backend.h"

// Gives each test its own scratch directory, created in SetUp and released in TearDown, so files
// from one test cannot reach another. The file helpers resolve names inside its defects
// subdirectory, which does not exist until make_defects_dir is called; a test may leave it out on
// purpose.
class ScratchDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_.emplace();
    dir_ = scratch_->path();
  }
  void TearDown() override { scratch_.reset(); }

  void make_defects_dir() { std::filesystem::create_directory(dir_ / "defects"); }
  std::filesystem::path output(const std::string& name) const { return dir_ / "defects" / name; }
  bool exists(const std::string& name) const { return std::filesystem::exists(output(name)); }
  std::vector<uint8_t> read(const std::string& name) const {
    // A file that cannot be opened reads as empty, so use exists() to tell a missing file from an
    // empty one.
    std::ifstream in(output(name), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  std::string read_text(const std::string& name) const {
    const std::vector<uint8_t> bytes = read(name);
    return std::string(bytes.begin(), bytes.end());
  }
  // A file that the disk refuses to create anew.
  void make_read_only(const std::string& name) {
    // The temporary stream closes at the end of this statement, before the permissions change.
    std::ofstream(output(name)).put('x');
    std::filesystem::permissions(output(name), std::filesystem::perms::owner_read |
                                                   std::filesystem::perms::group_read |
                                                   std::filesystem::perms::others_read);
  }

  std::filesystem::path dir_;

 private:
  std::optional<test_support::ScratchDir> scratch_;
};
