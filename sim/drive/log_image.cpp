/*
 * Collects a header and a list of records through chained setters, then lays them out as 512-byte
 * sectors in build(). The layout is made afresh there and no member changes, so a builder can be
 * extended and built again. Sector 0 and the bytes not set stay zero.
 */
#include "sim/drive/log_image.h"

#include <fstream>

namespace sim {

namespace {

constexpr size_t kHeaderLba = 1;
constexpr size_t kFirstRecordLba = 2;
constexpr size_t kStateByte = 6;
constexpr size_t kStepByte = 7;

}  // namespace

LogImageBuilder& LogImageBuilder::marker(uint8_t state, uint8_t step) {
  header_[kStateByte] = state;
  header_[kStepByte] = step;
  return *this;
}

// `offset` must be below 16, the size of header_; bytes 0 and 1 set here are overwritten by word 0
// in build().
LogImageBuilder& LogImageBuilder::header_byte(size_t offset, uint8_t value) {
  header_[offset] = value;
  return *this;
}

LogImageBuilder& LogImageBuilder::header_word0(uint16_t value) {
  word0_ = value;
  return *this;
}

LogImageBuilder& LogImageBuilder::add(const LogRecord& record) {
  records_.push_back(record);
  return *this;
}

LogImageBuilder& LogImageBuilder::add(uint64_t lba, uint8_t step, uint8_t other) {
  return add(LogRecord{lba, step, other});
}

std::vector<uint8_t> LogImageBuilder::build() const {
  std::vector<uint8_t> image((kFirstRecordLba + records_.size()) * kImageSectorBytes, 0);
  uint8_t* header = &image[kHeaderLba * kImageSectorBytes];
  for (size_t n = 0; n < sizeof(header_); ++n) header[n] = header_[n];
  // 300 records give 302, 0x012E, stored as 2E 01; a value from header_word0() wins, even 0, since
  // the optional tells 0 from unset.
  const uint16_t word0 = word0_.value_or(static_cast<uint16_t>(records_.size() + 2));
  header[0] = static_cast<uint8_t>(word0);
  header[1] = static_cast<uint8_t>(word0 >> 8);

  for (size_t i = 0; i < records_.size(); ++i) {
    uint8_t* sector = &image[(kFirstRecordLba + i) * kImageSectorBytes];
    const uint64_t lba = records_[i].lba;
    // LBA 0x00012345FF00 becomes 23 45 FF 00 00 01; bits above 47 are dropped.
    const int shifts[] = {24, 16, 8, 0, 40, 32};  // sector bytes 0 to 5
    for (size_t b = 0; b < 6; ++b) sector[b] = static_cast<uint8_t>(lba >> shifts[b]);
    sector[kStateByte] = records_[i].other;
    sector[kStepByte] = records_[i].step;
  }
  return image;
}

bool write_image_file(const std::string& path, const std::vector<uint8_t>& image) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(image.data()),
            static_cast<std::streamsize>(image.size()));
  return static_cast<bool>(out);
}

}  // namespace sim
