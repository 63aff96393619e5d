// The list of keys that the program's sort leaves for sorted.txt, sorted.bin and defect.dft.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/qrxreport/read/defect_records.h"

namespace qrxreport {

// True for a key that the sort never replaces by the duplicate mark: one holding a byte 0xFF.
bool key_keeps_copies(uint32_t key);

// The result of the program's bubble sort over the keys of the first 12,000 records: ascending,
// each key once, except that a key holding a byte 0xFF keeps every copy (the sort compares a
// pair of equal keys and marks the right one only when the left one has no byte 0xFF; the marks,
// being the largest value, collect beyond the sorted count).
std::vector<uint32_t> expected_sorted_keys(const std::vector<DefectRecord>& records);

}  // namespace qrxreport
