// The checks of each file, and what they share; check_log runs them in file order, the run
// record last.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/qrxreport/read/defect_records.h"
#include "tools/qrxreport/check/findings.h"
#include "tools/qrxreport/read/log_files.h"

namespace qrxreport {

// What defect.bin says the files of the run hold.
struct Reference {
  DefectBin bin;
  uint16_t listed_count = 0;     // records the program read for the sort: "All Defects"
  std::vector<uint32_t> sorted;  // the keys sorted.txt, sorted.bin and defect.dft must list
};

Reference make_reference(const FileData& defect_bin);

void check_defect_bin(const FileData& file, const Reference& ref, std::vector<Finding>* out);
void check_defect_txt(const FileData& file, const Reference& ref, std::vector<Finding>* out);
void check_sorted_txt(const FileData& file, const Reference& ref, std::vector<Finding>* out);
void check_sorted_bin(const FileData& file, const Reference& ref, std::vector<Finding>* out);
void check_defect_dft(const FileData& file, const Reference& ref, std::vector<Finding>* out);
void check_run_record(const FileData& file, const FileData& sorted_txt, const Reference& ref,
                      std::vector<Finding>* out);

// 1-based position of the first byte where the two differ (a missing byte differs); 0 if equal.
size_t first_difference(const std::string& expected, const std::string& found);

// A key at its place in a file, for the order check.
struct PlacedKey {
  uint32_t key;
  Where where;
  uint64_t position;
};
// One finding for every key below the key before it.
void check_ascending(const std::string& file, const std::vector<PlacedKey>& keys,
                     std::vector<Finding>* out);

// "CD AB 12 00": bytes as upper-case hexadecimal pairs.
std::string hex_bytes(const uint8_t* bytes, size_t count);

uint16_t read_le16(const std::vector<uint8_t>& bytes, size_t offset);
uint32_t read_le32(const std::vector<uint8_t>& bytes, size_t offset);

}  // namespace qrxreport
