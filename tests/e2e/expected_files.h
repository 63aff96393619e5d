// The five output files worked out from a drive image by their formats alone, for comparing with
// what the program wrote: the header sector at LBA 1, record i at LBA i + 2, sector bytes in the
// order the drive delivers them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace expected {

constexpr size_t kSector = 512;
constexpr size_t kTableEntries = 12000;

struct RunFacts {
  std::string model;   // the 38 characters taken from the drive
  std::string serial;  // the 20 characters
  int year, month, day, hour, minute, second;
};

class Log {
 public:
  explicit Log(const std::vector<uint8_t>& image) : image_(image) {}

  uint8_t byte(size_t lba, size_t n) const {
    const size_t at = lba * kSector + n;
    return at < image_.size() ? image_[at] : 0;
  }
  uint16_t count() const { return static_cast<uint16_t>((byte(1, 0) | byte(1, 1) << 8) - 2); }
  uint8_t record(size_t i, size_t n) const { return byte(i + 2, n); }
  uint32_t key(size_t i) const {
    return uint32_t{record(i, 0)} << 24 | uint32_t{record(i, 1)} << 16 |
           uint32_t{record(i, 2)} << 8 | record(i, 3);
  }
  uint64_t lba(size_t i) const {
    return uint64_t{record(i, 4)} << 40 | uint64_t{record(i, 5)} << 32 | key(i);
  }
  size_t stored() const { return std::min<size_t>(count(), kTableEntries); }

  // Ascending; a key without a byte 0xFF once, one with such a byte as often as it was read.
  std::vector<uint32_t> sorted_keys() const {
    std::vector<uint32_t> keys;
    for (size_t i = 0; i < stored(); ++i) keys.push_back(key(i));
    std::sort(keys.begin(), keys.end());
    std::vector<uint32_t> kept;
    for (const uint32_t k : keys) {
      const bool has_ff = (k >> 24) == 0xFF || (k >> 16 & 0xFF) == 0xFF ||
                          (k >> 8 & 0xFF) == 0xFF || (k & 0xFF) == 0xFF;
      if (has_ff || kept.empty() || kept.back() != k) kept.push_back(k);
    }
    return kept;
  }

 private:
  const std::vector<uint8_t>& image_;
};

inline std::string format(const char* fmt, auto... values) {
  char text[256];
  std::snprintf(text, sizeof(text), fmt, values...);
  return text;
}

inline std::vector<uint8_t> defect_bin(const Log& log) {
  std::vector<uint8_t> bin = {static_cast<uint8_t>(log.count()),
                              static_cast<uint8_t>(log.count() >> 8)};
  for (size_t n = 2; n < 16; n += 2) {
    bin.push_back(log.byte(1, n + 1));
    bin.push_back(log.byte(1, n));
  }
  for (size_t i = 0; i < log.count(); ++i) {
    for (size_t n = 0; n < 8; n += 2) {
      bin.push_back(log.record(i, n + 1));
      bin.push_back(log.record(i, n));
    }
  }
  return bin;
}

inline uint16_t gigabyte(uint64_t lba) {
  const auto d = static_cast<int32_t>(static_cast<uint32_t>(lba / 2048));
  return static_cast<uint16_t>(d / 1024);
}

inline std::string record_line(const Log& log, size_t i) {
  return format("%05u  LBA: %02X%02X%02X%02X%02X%02X  %05uGb  Step: %02X\r\n",
                static_cast<unsigned>(i), log.record(i, 4), log.record(i, 5), log.record(i, 0),
                log.record(i, 1), log.record(i, 2), log.record(i, 3),
                unsigned{gigabyte(log.lba(i))}, log.record(i, 7));
}

inline std::string defect_txt(const Log& log) {
  const std::string blanks(78, ' ');
  std::string count_line = "Number errors: ";
  if (log.byte(1, 6) == 0x21) {
    count_line += format("%05u", unsigned{log.count()});
    count_line += log.byte(1, 7) == 0x41 ? "   All test PASS" : "   Current Step:";
  }
  count_line.resize(78, ' ');
  std::string txt =
      "Corvellinax Rev 1_05  03.02.04" + blanks + "\r\n" + blanks + "\r\n" + count_line + "\r\n";
  for (size_t i = 0; i < log.count(); ++i) txt += record_line(log, i);
  return txt;
}

inline std::string sorted_txt(const Log& log, const RunFacts& run) {
  const std::string stars(52, '*');
  const std::vector<uint32_t> keys = log.sorted_keys();
  std::string txt =
      stars + "\r\n*** VEM/VEK Error Log File (Ver.1.04 15.12.2003) ***\r\n" + stars + "\r\n\r\n" +
      format("File Creation Date: %d.%d.%d\r\n", run.day, run.month, run.year) +
      format("File Creation Time: %2d:%02d:%02d\r\n", run.hour, run.minute, run.second) +
      "Drive Model: " + run.model + "\r\nDrive Serial: " + run.serial + "\r\n" +
      format("All Defects: %5d\r\nSorted Defects: %5d\r\n\r\n", static_cast<int>(log.stored()),
             static_cast<int>(keys.size()));
  for (size_t k = 0; k < keys.size(); ++k) {
    txt += format("%5d  LBA: %08X\r\n", static_cast<int>(k + 1), keys[k]);
  }
  return txt;
}

inline void put_le32(std::vector<uint8_t>& out, uint32_t value) {
  for (int b = 0; b < 4; ++b) out.push_back(static_cast<uint8_t>(value >> (8 * b)));
}

inline std::vector<uint8_t> sorted_bin(const Log& log) {
  const std::vector<uint32_t> keys = log.sorted_keys();
  std::vector<uint8_t> bin = {static_cast<uint8_t>(keys.size()),
                              static_cast<uint8_t>(keys.size() >> 8)};
  for (const uint32_t k : keys) put_le32(bin, k);
  return bin;
}

// Only for at most 4000 sorted keys; above that no file is written.
inline std::vector<uint8_t> defect_dft(const Log& log) {
  const std::vector<uint32_t> keys = log.sorted_keys();
  std::vector<uint8_t> dft(67, 0);
  dft[2] = 0x01;
  dft[3] = 0xA4;
  dft[4] = 0x8D;
  for (size_t k = 0; k < 4000; ++k) {
    if (k < keys.size()) {
      put_le32(dft, keys[k]);
      dft.insert(dft.end(), {0x01, 0, 0, 0, 0});
    } else {
      dft.insert(dft.end(), 9, 0);
    }
  }
  dft.push_back(static_cast<uint8_t>(keys.size()));
  dft.push_back(static_cast<uint8_t>(keys.size() >> 8));
  dft.resize(36325, 0);
  return dft;
}

}  // namespace expected
