/*
 * Holds the storage the conversion stages share and resets it in place. Zeroed storage leaves the
 * handles at 0; the reset marks them kNoHandle but closes no file, so close them beforehand.
 */
#include "convert/convert_state.h"

#include <cstring>

#include "convert/line_buffer.h"

constinit DefectEntry defect_table[kDefectTableEntries]{};
constinit ConvertRun convert_run{};
constinit LineBuffer line_buffer{};

void convert_reset_state() {
  std::memset(defect_table, 0, sizeof(defect_table));
  std::memset(convert_run.model_text, 0, sizeof(convert_run.model_text));
  std::memset(convert_run.serial_text, 0, sizeof(convert_run.serial_text));
  convert_run.record_count = 0;
  convert_run.stored_count = 0;
  convert_run.sorted_count = 0;
  convert_run.defect_bin = kNoHandle;
  convert_run.defect_txt = kNoHandle;
  line_buffer = LineBuffer{};
}
