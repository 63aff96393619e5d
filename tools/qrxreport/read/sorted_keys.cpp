/*
 * Works out, from the defect records alone, the key list the sort should leave, by sorting and
 * then dropping repeats.
 */
#include "tools/qrxreport/read/sorted_keys.h"

#include <algorithm>

#include "tools/log_formats/log_formats.h"

namespace qrxreport {

bool key_keeps_copies(uint32_t key) {
  for (int shift = 0; shift < 32; shift += 8) {
    if ((key >> shift & 0xFF) == 0xFF) return true;
  }
  return false;
}

std::vector<uint32_t> expected_sorted_keys(const std::vector<DefectRecord>& records) {
  const size_t n = std::min(records.size(), log_format::kSortedCapacity);
  std::vector<uint32_t> keys;
  keys.reserve(n);
  for (size_t i = 0; i < n; ++i) keys.push_back(records[i].key());
  std::sort(keys.begin(), keys.end());
  std::vector<uint32_t> kept;
  kept.reserve(n);
  for (uint32_t key : keys) {
    // Equal keys are neighbours after the sort, so the last kept key is enough to compare: 5, 5,
    // 0x1FF, 0x1FF leaves 5, 0x1FF, 0x1FF.
    if (key_keeps_copies(key) || kept.empty() || kept.back() != key) kept.push_back(key);
  }
  return kept;
}

}  // namespace qrxreport
