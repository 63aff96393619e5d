// sorted.txt: the readable report of the sorted keys.
#include "convert/convert_constants.h"
#include "convert/log_stages.h"
#include "platform/services.h"

using namespace convert;

namespace {

constexpr const char kSortedStarsLine[] = "****************************************************\n";
constexpr const char kSortedTitleLine[] = "*** VEM/VEK Error Log File (Ver.1.04 15.12.2003) ***\n";
constexpr const char kSortedDateFormat[] = "File Creation Date: %d.%d.%d\n";
// Only the hour is padded with a blank: five past nine and seven seconds gives " 9:05:07".
constexpr const char kSortedTimeFormat[] = "File Creation Time: %2d:%02d:%02d\n";
constexpr const char kSortedCountsFormat[] = "All Defects: %5d\nSorted Defects: %5d\n";
// Two digits per byte keep the inner zeros: bytes 00 0A 1B 2C print as 000A1B2C.
constexpr const char kSortedEntryFormat[] = "%5d  LBA: %02X%02X%02X%02X\n";
constexpr const char kSortedTxtPath[] = "defects\\sorted.txt";
constexpr const char kTextWriteMode[] = "w";

// Lines 1 to 11. A stream reports a lost write from then on; && stops at the first loss.
bool write_report_header(TextStream* stream, const char* model, const char* serial,
                         uint16_t all_count, uint16_t sorted_count) {
  DosDate date;
  DosTime time;
  // Date and time are both taken before the first line is printed, so a slow write cannot come
  // between them.
  sys_get_date(&date);
  sys_get_time(&time);
  // The operands run left to right, which fixes the order of the lines. The counts format prints
  // two lines by itself, so these calls and the blank lines make up the eleven.
  return text_print(stream, "%s", kSortedStarsLine) >= 0 &&
         text_print(stream, "%s", kSortedTitleLine) >= 0 &&
         text_print(stream, "%s", kSortedStarsLine) >= 0 && text_print(stream, "\n") >= 0 &&
         text_print(stream, kSortedDateFormat, date.day, date.month, date.year) >= 0 &&
         text_print(stream, kSortedTimeFormat, time.hour, time.minute, time.second) >= 0 &&
         text_print(stream, kModelFormat, model) >= 0 &&
         text_print(stream, kSerialFormat, serial) >= 0 &&
         text_print(stream, kSortedCountsFormat, all_count, sorted_count) >= 0 &&
         text_print(stream, "\n") >= 0;
}

}  // namespace

// Needs the table already sorted. The caller passes the stored count as all_count, so when the log
// holds more records than the table, "All Defects" shows the entries stored and not the records
// read.
FileFailure log_write_sorted_txt(const char* model, const char* serial, uint16_t all_count,
                                 uint16_t sorted_count) {
  TextStream* const stream = text_open(kSortedTxtPath, kTextWriteMode);
  if (stream == nullptr) return FileFailure::kCreate;
  // Failed writes return with the stream still open; it is left to the end of the process.
  if (!write_report_header(stream, model, serial, all_count, sorted_count)) {
    return FileFailure::kWrite;
  }
  // With sorted_count 0 the report ends after its header and still counts as written.
  for (uint16_t k = 0; k < sorted_count; ++k) {
    const DefectEntry& entry = defect_table[k];
    // Numbering starts at 1 while the table starts at 0. The bytes are printed in table order,
    // most significant first, without the reversal sorted.bin needs.
    if (text_print(stream, kSortedEntryFormat, k + 1, entry.bytes[0], entry.bytes[1],
                   entry.bytes[2], entry.bytes[3]) < 0) {
      return FileFailure::kWrite;
    }
  }
  if (text_close(stream) < 0) return FileFailure::kClose;
  return FileFailure::kNone;
}
