// Drive identity and the log header: the stage that opens defect.bin and defect.txt.
#include <cstring>
#include <iterator>

#include "ata/ata_command.h"
#include "ata/ata_constants.h"
#include "ata/ata_pio.h"
#include "convert/convert_constants.h"
#include "convert/drive_failures.h"
#include "convert/drive_read.h"
#include "convert/line_buffer.h"
#include "convert/log_stages.h"
#include "convert/sector_words.h"
#include "platform/services.h"

using namespace convert;

namespace {

constexpr int kModelChars = 38;
constexpr int kSerialChars = 20;
constexpr uint16_t kHeaderLba = 1;
constexpr uint8_t kStateRecorded = 0x21;  // header byte 6: the log holds records
constexpr uint8_t kStepAllPassed = 0x41;  // header byte 7: every test passed
constexpr uint8_t kHeaderReadFeatures = 0;
constexpr int kIdentifyModelWord = 27;
constexpr int kIdentifySerialWord = 10;
constexpr uint16_t kHeaderCountBias = 2;  // word 0 holds the record count plus this
constexpr int kDefectBinHeaderBytes = 16;
constexpr int kHeaderMarkerWord = 3;  // low byte: state marker, high byte: step
constexpr const char kBannerStars[] =
    "*************************************************************";
constexpr const char kBannerTitle[] =
    "***** VEM/VEK Error Log Converter (Ver.1.05 03.02.2004) *****";
constexpr const char kBannerPurpose[] =
    "*****        Defect log reader for the QRX card         *****";
static_assert(sizeof(kBannerStars) == 62 && sizeof(kBannerTitle) == 62 &&
              sizeof(kBannerPurpose) == 62);
constexpr uint16_t kBannerFirstRow = 1;
constexpr uint16_t kModelRow = 5;
constexpr uint16_t kSerialRow = 6;
constexpr const char kTitleText[] = "Corvellinax Rev 1_05  03.02.04";
constexpr const char kCountLabel[] = "Number errors: ";
constexpr const char kAllPassedText[] = "   All test PASS";
constexpr const char kCurrentStepText[] = "   Current Step:";
constexpr const char kDefectBinPath[] = "defects\\defect.bin";
constexpr const char kDefectTxtPath[] = "defects\\defect.txt";

// Text the drive stores two characters to a word, first character in the high byte, lies in the
// buffer in reading order.
void copy_drive_text(char* to, int first_word, int chars) {
  std::memcpy(to, &sector_buffer[2 * first_word], chars);
}

void identify_drive() {
  // Features, sector count and the LBA are not used by IDENTIFY; they are written as 0.
  ata_command(0, 0, 0, 0, 0, kDeviceLba, ata_op::kIdentifyDevice);
  hw_delay_ms(kCommandToDataDelayMs);
  ata_read_pio(1);
  note_drive_command(ata_op::kIdentifyDevice, false, 0, kNoRecord);
}

void show_identity() {
  const char* const banner[] = {kBannerStars, kBannerTitle, kBannerPurpose, kBannerStars};
  con_clear();
  for (uint16_t row = 0; row < std::size(banner); ++row) {
    con_goto(kFirstColumn, kBannerFirstRow + row);
    con_print("%s", banner[row]);
  }
  con_goto(kFirstColumn, kModelRow);
  con_print(kModelFormat, convert_run.model_text);
  con_goto(kFirstColumn, kSerialRow);
  con_print(kSerialFormat, convert_run.serial_text);
}

bool write_all(int16_t handle, const void* bytes, uint16_t count) {
  return file_write(handle, bytes, count) >= 0;
}

// The third line of defect.txt: the count and the test state, over the blanks of line_clear.
void build_count_line(uint8_t state_marker, uint8_t step) {
  line_buffer.index = 0;
  line_put_text(kCountLabel);
  if (state_marker != kStateRecorded) return;
  line_put_dec5(convert_run.record_count);
  line_put_text(step == kStepAllPassed ? kAllPassedText : kCurrentStepText);
}

}  // namespace

FileFailure log_read_header() {
  run_facts.stage = RunStage::kIdentify;
  identify_drive();
  copy_drive_text(convert_run.model_text, kIdentifyModelWord, kModelChars);
  copy_drive_text(convert_run.serial_text, kIdentifySerialWord, kSerialChars);
  show_identity();

  run_facts.stage = RunStage::kLogHeader;
  log_read_sector(kHeaderReadFeatures, kHeaderLba, kNoRecord);
  convert_run.record_count = static_cast<uint16_t>(sector_word(0) - kHeaderCountBias);
  // defect.bin starts with the count low byte first, unlike the words around it.
  sector_buffer[0] = static_cast<uint8_t>(convert_run.record_count);
  sector_buffer[1] = static_cast<uint8_t>(convert_run.record_count >> 8);
  const uint8_t state_marker = sector_word_low(kHeaderMarkerWord);
  const uint8_t step = sector_word_high(kHeaderMarkerWord);

  convert_run.defect_bin = file_create(kDefectBinPath, kFileModeNormal);
  if (convert_run.defect_bin < 0) return FileFailure::kCreate;
  convert_run.defect_txt = file_create(kDefectTxtPath, kFileModeNormal);
  if (convert_run.defect_txt < 0) return FileFailure::kCreate;

  if (!write_all(convert_run.defect_bin, sector_buffer, kDefectBinHeaderBytes)) {
    return FileFailure::kWrite;
  }
  line_clear();
  if (!write_all(convert_run.defect_txt, kTitleText, sizeof(kTitleText) - 1) ||
      !write_all(convert_run.defect_txt, line_buffer.text, kLineBytes) ||
      !write_all(convert_run.defect_txt, line_buffer.text, kLineBytes)) {
    return FileFailure::kWrite;
  }
  build_count_line(state_marker, step);
  if (!write_all(convert_run.defect_txt, line_buffer.text, kLineBytes)) return FileFailure::kWrite;
  return FileFailure::kNone;
}
