// The read-out of every defect record into defect.bin, defect.txt and the defect table.
#include "convert/convert_constants.h"
#include "convert/drive_read.h"
#include "convert/line_buffer.h"
#include "convert/log_stages.h"
#include "convert/sector_words.h"
#include "platform/interrupt.h"
#include "platform/services.h"

using namespace convert;

namespace {

constexpr uint16_t kFirstRecordLba = 2;  // record i at LBA i + 2, after the header
constexpr uint8_t kRecordReadFeatures = 1;
constexpr int kDefectBinRecordBytes = 8;
constexpr int kRecordStepWord = 3;    // high byte: the step value
constexpr int kGbShift = 11;          // L / 2048, kept to 32 bits
constexpr int32_t kGbDivisor = 1024;  // then / 1024 as a signed number
constexpr uint16_t kLoadProgressRow = 8;
// The record number counts past 32,767, as the record count does.
constexpr const char kLoadProgressFormat[] = "  %5u Defects Loaded...";
constexpr const char kRecordLbaLabel[] = "  LBA: ";
constexpr const char kRecordGbGap[] = "  ";
constexpr const char kRecordStepLabel[] = "Gb  Step: ";

// Sector bytes 2k and 2k + 1 of the record, the first the more significant.
uint16_t record_pair(int word) {
  return static_cast<uint16_t>(sector_word_low(word) << 8 | sector_word_high(word));
}

// The defect's 48-bit LBA: sector bytes 4, 5, 0, 1, 2, 3, most significant first.
uint64_t record_lba() {
  return uint64_t{record_pair(2)} << 32 | uint64_t{record_pair(0)} << 16 | record_pair(1);
}

// Whole units of 2^30 bytes before the defect: L / 2048 kept to 32 bits, read as a signed
// number and divided by 1024 toward zero.
uint16_t gigabyte_position(uint64_t lba) {
  const auto sectors_2k = static_cast<int32_t>(static_cast<uint32_t>(lba >> kGbShift));
  return static_cast<uint16_t>(sectors_2k / kGbDivisor);
}

void store_key(uint16_t record) {
  DefectEntry& entry = defect_table[record];
  for (int n = 0; n < kKeyBytes; ++n) entry.bytes[n] = sector_byte(n);
}

void build_record_line(uint16_t record) {
  line_clear();
  line_put_dec5(record);
  line_put_text(kRecordLbaLabel);
  line_put_hex4(record_pair(2));
  line_put_hex4(record_pair(0));
  line_put_hex4(record_pair(1));
  line_put_text(kRecordGbGap);
  line_put_dec5(gigabyte_position(record_lba()));
  line_put_text(kRecordStepLabel);
  const uint8_t step = sector_word_high(kRecordStepWord);
  line_put_char(line_hex_digit(step >> 4));
  line_put_char(line_hex_digit(step));
  line_put_char(kCr);
  line_put_char(kLf);
}

}  // namespace

FileFailure log_read_records() {
  const uint16_t count = convert_run.record_count;
  run_facts.stage = RunStage::kRecords;
  for (uint16_t record = 0; record < count; ++record) {
    run_facts.record = record;
    con_goto(kFirstColumn, kLoadProgressRow);
    con_print(kLoadProgressFormat, record);
    log_read_sector(kRecordReadFeatures, static_cast<uint16_t>(record + kFirstRecordLba), record);
    // The record goes to both files or to neither: a Ctrl+C meanwhile ends the run at the next
    // record, which the run's facts then name.
    const platform::InterruptHold whole_record;
    if (file_write(convert_run.defect_bin, sector_buffer, kDefectBinRecordBytes) < 0) {
      return FileFailure::kWrite;
    }
    // Records past the table still go to both files; their keys are not sorted.
    if (record < kDefectTableEntries) {
      store_key(record);
      convert_run.stored_count = static_cast<uint16_t>(record + 1);
    }
    build_record_line(record);
    if (file_write(convert_run.defect_txt, line_buffer.text, line_buffer.index) < 0) {
      return FileFailure::kWrite;
    }
    run_facts.record = static_cast<uint16_t>(record + 1);
  }
  const int16_t bin_closed = file_close(convert_run.defect_bin);
  convert_run.defect_bin = kNoHandle;
  if (bin_closed < 0) return FileFailure::kClose;
  const int16_t txt_closed = file_close(convert_run.defect_txt);
  convert_run.defect_txt = kNoHandle;
  if (txt_closed < 0) return FileFailure::kClose;
  return FileFailure::kNone;
}
