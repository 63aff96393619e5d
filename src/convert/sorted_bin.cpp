// sorted.bin: the count and the sorted keys, each a 32-bit little-endian number.
#include "convert/convert_constants.h"
#include "convert/log_stages.h"
#include "platform/services.h"

using namespace convert;

namespace {

constexpr const char kSortedBinPath[] = "defects\\sorted.bin";

}  // namespace

// Runs after log_sort_defects, since it takes the keys from the front of defect_table. On a failed
// write the handle stays open until the process ends.
FileFailure log_write_sorted_bin(uint16_t sorted_count) {
  const int16_t handle = file_create(kSortedBinPath, kFileModeNormal);
  if (handle < 0) return FileFailure::kCreate;
  // A count of 300 (0x012C) is written as 2C 01.
  const uint8_t count_bytes[] = {static_cast<uint8_t>(sorted_count),
                                 static_cast<uint8_t>(sorted_count >> 8)};
  if (file_write(handle, count_bytes, sizeof(count_bytes)) < 0) return FileFailure::kWrite;
  for (uint16_t k = 0; k < sorted_count; ++k) {
    const uint8_t* key = defect_table[k].bytes;
    // The table keeps the most significant byte first, so key 12 34 56 78 is written as 78 56 34
    // 12.
    const uint8_t reversed[kKeyBytes] = {key[3], key[2], key[1], key[0]};
    if (file_write(handle, reversed, sizeof(reversed)) < 0) return FileFailure::kWrite;
  }
  if (file_close(handle) < 0) return FileFailure::kClose;
  return FileFailure::kNone;
}
