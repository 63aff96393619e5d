// A fresh working directory per test, with or without defects\, and the files read back.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

class ScratchDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    char name[] = "/tmp/qrx_convert_XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(dir_);
  }

  void make_defects_dir() { std::filesystem::create_directory(dir_ / "defects"); }
  std::filesystem::path output(const std::string& name) const { return dir_ / "defects" / name; }
  bool exists(const std::string& name) const { return std::filesystem::exists(output(name)); }
  std::vector<uint8_t> read(const std::string& name) const {
    std::ifstream in(output(name), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  std::string read_text(const std::string& name) const {
    const std::vector<uint8_t> bytes = read(name);
    return std::string(bytes.begin(), bytes.end());
  }
  // A file that the disk refuses to create anew.
  void make_read_only(const std::string& name) {
    std::ofstream(output(name)).put('x');
    std::filesystem::permissions(output(name), std::filesystem::perms::owner_read |
                                                   std::filesystem::perms::group_read |
                                                   std::filesystem::perms::others_read);
  }

  std::filesystem::path dir_;

 private:
  std::filesystem::path previous_;
};
