// SHA-256 (FIPS 180-4), for the digest that identifies a run in the archive.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace qrxreport {

class Sha256 {
 public:
  Sha256();
  void update(const uint8_t* bytes, size_t count);
  // The digest as 64 lower-case hexadecimal digits; the object is spent afterwards.
  std::string hex_digest();

 private:
  void compress(const uint8_t* block);

  std::array<uint32_t, 8> state_;
  std::array<uint8_t, 64> block_{};
  size_t block_used_ = 0;
  uint64_t total_bytes_ = 0;
};

}  // namespace qrxreport
