// The bubble sort of the defect table with duplicate marking. It always makes `count` passes of
// count - 1 comparisons: the marks written in a pass travel right within it, so the passes are
// what carries every mark to the end of the table.
#include "convert/convert_constants.h"
#include "convert/log_stages.h"
#include "platform/services.h"

using namespace convert;

namespace {

constexpr uint16_t kSortProgressRow = 9;
constexpr const char kSortProgressFormat[] = "  %5d Defects Sorted...";

// Keys with a byte 0xFF are never marked as repeats, whichever byte it is.
bool holds_ff_byte(uint32_t key) {
  for (int shift = 0; shift < 32; shift += 8) {
    if ((key >> shift & 0xFF) == 0xFF) return true;
  }
  return false;
}

void show_sorted_count(uint16_t sorted) {
  con_goto(kFirstColumn, kSortProgressRow);
  con_print(kSortProgressFormat, sorted);
}

}  // namespace

uint16_t log_sort_defects(uint16_t count) {
  uint16_t sorted = count;
  for (uint16_t pass = 0; pass < count; ++pass) {
    // The right-hand entry of each pair is what the step before left at i + 1; it is carried
    // along instead of being stored and read back, and lands in the last entry after the pass.
    uint32_t carried = defect_key(defect_table[0]);
    for (uint16_t i = 0; i + 1 < count; ++i) {
      const uint32_t left = carried;
      const uint32_t right = defect_key(defect_table[i + 1]);
      if (right != left) [[likely]] {
        defect_set_key(defect_table[i], right < left ? right : left);
        carried = right < left ? left : right;
        continue;
      }
      defect_set_key(defect_table[i], left);
      if (!holds_ff_byte(left)) {
        carried = kDuplicateMark;
        --sorted;
        show_sorted_count(sorted);
      }
    }
    defect_set_key(defect_table[count - 1], carried);
  }
  return sorted;
}
