// Hand-made runs for qrxreport's tests: the five files written from their byte layouts by the
// test itself, with the sort rendered step by step as the program does it.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace report_test {

struct FixtureRecord {
  uint64_t lba = 0;  // 48 bits
  uint8_t step = 0;
  uint8_t other = 0;
};

struct FixtureRun {
  std::vector<FixtureRecord> records;
  uint8_t state_marker = 0x21;
  uint8_t header_step = 0x41;
  std::string model = "FIXTURE DRIVE MODEL                   ";  // 38 characters
  std::string serial = "FX123456            ";                   // 20 characters
  int day = 3, month = 2, year = 2004, hour = 9, minute = 5, second = 7;
};

using Key = std::array<uint8_t, 4>;

// The program's sort over `keys` as it runs: N passes of neighbour compares, the right one of two
// equal keys overwritten by FF FF FF FF unless the left one holds a byte 0xFF. Returns S.
size_t bubble_sort_with_marks(std::vector<Key>& keys);

// The five files' contents, by name.
struct FixtureFiles {
  std::string defect_bin, defect_txt, sorted_txt, sorted_bin, defect_dft;  // dft empty if absent
  bool has_dft = false;
  size_t sorted_count = 0;
};
FixtureFiles render(const FixtureRun& run);

// Writes the files into `dir` (created if missing).
void write_files(const std::filesystem::path& dir, const FixtureFiles& files);

// How often `part` occurs in `text`, overlapping occurrences included.
size_t count_of(const std::string& text, const std::string& part);

// The bytes of a file; "" when missing.
std::string read_bytes(const std::filesystem::path& path);
void write_bytes(const std::filesystem::path& path, const std::string& bytes);

}  // namespace report_test
