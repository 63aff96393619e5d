// The bubble sort of the defect table with duplicate marking. It always makes `count` passes of
// count - 1 comparisons: the marks written in a pass travel right within it, so the passes are
// what carries every mark to the end of the table.
#include "convert/convert_constants.h"
#include "convert/log_stages.h"
#include "platform/services.h"

using namespace convert;

namespace {

// Keys with a byte 0xFF are never marked as repeats, whichever byte it is.
bool holds_ff_byte(uint32_t key) {
  for (int shift = 0; shift < 32; shift += 8) {
    if ((key >> shift & 0xFF) == 0xFF) return true;
  }
  return false;
}

}  // namespace

uint16_t log_sort_defects(uint16_t count) {
  uint16_t sorted = count;
  for (uint16_t pass = 0; pass < count; ++pass) {
    for (uint16_t i = 0; i + 1 < count; ++i) {
      const uint32_t left = defect_key(defect_table[i]);
      const uint32_t right = defect_key(defect_table[i + 1]);
      if (right < left) {
        defect_set_key(defect_table[i], right);
        defect_set_key(defect_table[i + 1], left);
      } else if (right == left && !holds_ff_byte(left)) {
        defect_set_key(defect_table[i + 1], kDuplicateMark);
        --sorted;
        con_goto(kProgressColumn, kSortProgressRow);
        con_print(kSortProgressFormat, sorted);
      }
    }
  }
  return sorted;
}
