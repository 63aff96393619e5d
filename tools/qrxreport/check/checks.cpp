/*
 * Runs the checks of one run and holds the helpers they share. defect.bin is decoded first into a
 * Reference, and the file checks then measure their file against it. They append to one list, so
 * findings stand in the order of the calls.
 */
#include "tools/qrxreport/check/checks.h"

#include <algorithm>
#include <cstdio>

#include "tools/log_formats/log_formats.h"
#include "tools/qrxreport/check/check_parts.h"
#include "tools/qrxreport/read/sorted_keys.h"

namespace qrxreport {

Reference make_reference(const FileData& defect_bin) {
  Reference ref;
  ref.bin = decode_defect_bin(defect_bin.bytes);
  // Capped at what the sort can take, so it can be lower than bin.count.
  ref.listed_count =
      static_cast<uint16_t>(std::min<size_t>(ref.bin.count, log_format::kSortedCapacity));
  ref.sorted = expected_sorted_keys(ref.bin.records);
  return ref;
}

size_t first_difference(const std::string& expected, const std::string& found) {
  const size_t common = std::min(expected.size(), found.size());
  for (size_t k = 0; k < common; ++k) {
    if (expected[k] != found[k]) return k + 1;
  }
  // When one text is the start of the other, the difference lies just past the shorter: "AB" and
  // "ABC" give 3.
  return expected.size() == found.size() ? 0 : common + 1;
}

void check_ascending(const std::string& file, const std::vector<PlacedKey>& keys,
                     std::vector<Finding>* out) {
  CappedFindings order(out, file, "keys out of order");
  for (size_t k = 1; k < keys.size(); ++k) {
    // Equal keys pass. Each key is compared with its direct neighbour, so 5, 9, 2, 3 gives one
    // finding, for the 2.
    if (keys[k].key >= keys[k - 1].key) continue;
    order.add({file, keys[k].where, keys[k].position, 0,
               "key order: key " + std::to_string(k + 1) + " of the list",
               "at least " + key_hex(keys[k - 1].key) + " (the key before it)",
               key_hex(keys[k].key)});
  }
  order.finish();
}

std::string hex_bytes(const uint8_t* bytes, size_t count) {
  std::string text;
  for (size_t k = 0; k < count; ++k) {
    char pair[4];
    std::snprintf(pair, sizeof(pair), "%02X", unsigned{bytes[k]});
    if (k != 0) text += ' ';
    text += pair;
  }
  return text;
}

// The caller must make sure that offset + 1 is in range. Bytes CD AB give 0xABCD.
uint16_t read_le16(const std::vector<uint8_t>& bytes, size_t offset) {
  return static_cast<uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

uint32_t read_le32(const std::vector<uint8_t>& bytes, size_t offset) {
  // Widened to unsigned before shifting, so a high byte of 0x80 or more does not reach a sign bit.
  // The caller ensures four bytes.
  return uint32_t{bytes[offset]} | uint32_t{bytes[offset + 1]} << 8 |
         uint32_t{bytes[offset + 2]} << 16 | uint32_t{bytes[offset + 3]} << 24;
}

std::vector<Finding> check_log(const LogFiles& files) {
  const Reference ref = make_reference(files.defect_bin);
  std::vector<Finding> findings;
  check_defect_bin(files.defect_bin, ref, &findings);
  check_defect_txt(files.defect_txt, ref, &findings);
  check_sorted_txt(files.sorted_txt, ref, &findings);
  check_sorted_bin(files.sorted_bin, ref, &findings);
  check_defect_dft(files.defect_dft, ref, &findings);
  check_run_record(files.run_record, files.sorted_txt, ref, &findings);
  return findings;
}

}  // namespace qrxreport
