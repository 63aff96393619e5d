// defect.dft: the fixed-size export of up to 4000 sorted keys, and the run's closing message.
#include <cstring>

#include "convert/convert_constants.h"
#include "convert/log_stages.h"
#include "platform/services.h"

using namespace convert;

namespace {

constexpr uint16_t kClosingColumn = 3;
constexpr uint16_t kClosingRow = 14;
constexpr uint16_t kRefusalDetailColumn = 4;
constexpr uint16_t kRefusalDetailRow = 15;
constexpr const char kClosingText[] = "Files: defect.*, sorted.* - Created.";
constexpr const char kDftRefusalText[] = "*.dft format don't support >4000 defects.";
constexpr const char kDftNotCreatedText[] = "File defect.dft don't created.";
constexpr int kDftHeaderBytes = 67;
constexpr uint8_t kDftHeaderLead[] = {0x00, 0x00, 0x01, 0xA4, 0x8D, 0x00, 0x00};
constexpr int kDftRecordBytes = 9;
constexpr uint8_t kDftRecordFlag = 0x01;  // byte 4 of a record that holds a key
constexpr int kDftTrailerBytes = 258;
constexpr const char kDefectDftPath[] = "defects\\defect.dft";

void refuse_export() {
  // Removes an export left by an earlier run, which could otherwise be taken for this run's
  // result.
  file_delete(kDefectDftPath);  // a missing file is no error
  con_goto(kClosingColumn, kClosingRow);
  con_print("%s", kDftRefusalText);
  con_goto(kRefusalDetailColumn, kRefusalDetailRow);
  con_print("%s", kDftNotCreatedText);
}

// The file has the same size for any count up to 4000: 67 + 4000 * 9 + 258 = 36325 bytes. A larger
// count would lengthen it, so the caller checks the limit first.
FileFailure write_export(int16_t handle, uint16_t sorted_count) {
  uint8_t header[kDftHeaderBytes] = {};
  std::memcpy(header, kDftHeaderLead, sizeof(kDftHeaderLead));
  if (file_write(handle, header, sizeof(header)) < 0) return FileFailure::kWrite;

  const uint8_t filler[kDftRecordBytes] = {};
  for (uint16_t k = 0; k < sorted_count; ++k) {
    const uint8_t* key = defect_table[k].bytes;
    // The table keeps keys high byte first and the record wants them low byte first: LBA
    // 0x00012345 is written as 45 23 01 00, then the flag 01 and four zero bytes.
    const uint8_t keyed[kDftRecordBytes] = {key[3], key[2], key[1], key[0], kDftRecordFlag};
    if (file_write(handle, keyed, sizeof(keyed)) < 0) return FileFailure::kWrite;
  }
  // Zero records fill the unused places, so the trailer stays at a fixed offset; 3 keys are
  // followed by 3997 fillers.
  for (uint16_t k = sorted_count; k < kDftMaxEntries; ++k) {
    if (file_write(handle, filler, sizeof(filler)) < 0) return FileFailure::kWrite;
  }

  // The count goes low byte first, so 4000 (0x0FA0) becomes A0 0F; the other 256 bytes are zero.
  uint8_t trailer[kDftTrailerBytes] = {static_cast<uint8_t>(sorted_count),
                                       static_cast<uint8_t>(sorted_count >> 8)};
  if (file_write(handle, trailer, sizeof(trailer)) < 0) return FileFailure::kWrite;
  return FileFailure::kNone;
}

}  // namespace

FileFailure log_write_dft(uint16_t sorted_count) {
  // Exactly 4000 keys still fit. A refusal returns kNone, so the caller can't tell it from a
  // written export; only the screen shows the difference.
  if (sorted_count > kDftMaxEntries) {
    refuse_export();
    return FileFailure::kNone;
  }
  const int16_t handle = file_create(kDefectDftPath, kFileModeNormal);
  if (handle < 0) return FileFailure::kCreate;
  const FileFailure written = write_export(handle, sorted_count);
  if (written != FileFailure::kNone) return written;
  if (file_close(handle) < 0) return FileFailure::kClose;
  con_goto(kClosingColumn, kClosingRow);
  con_print("%s", kClosingText);
  return FileFailure::kNone;
}
