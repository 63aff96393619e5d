// The state that the stages of one conversion run share: the defect table, the drive's texts, the
// counts and the handles of the two files the read-out appends to. convert_reset_state gives it
// as a fresh process has it; the conversion does so at its start, and program_reset for every run.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "convert/convert_constants.h"

constexpr uint16_t kDefectTableEntries = 12000;
constexpr int kKeyBytes = 4;

// One defect's key: the low 32 bits of its LBA, most significant byte first.
struct DefectEntry {
  uint8_t bytes[kKeyBytes];
};
static_assert(sizeof(DefectEntry) == 4);

constexpr int kModelTextBytes = 40;
constexpr int kSerialTextBytes = 22;

// What the stages of one conversion run hand on to each other.
struct ConvertRun {
  char model_text[kModelTextBytes];
  char serial_text[kSerialTextBytes];
  uint16_t record_count;
  uint16_t stored_count;  // keys in defect_table: the record count, at most the table's size
  uint16_t sorted_count;
  int16_t defect_bin;
  int16_t defect_txt;
};

extern constinit DefectEntry defect_table[kDefectTableEntries];
static_assert(sizeof(defect_table) == 48000);
extern constinit ConvertRun convert_run;

// Written over a repeated key by the sort; the largest key there is.
constexpr uint32_t kDuplicateMark = 0xFFFFFFFF;

// The outcome of a stage that writes files.
enum class FileFailure : uint8_t { kNone, kCreate, kWrite, kClose };

// Marks a handle that is not (or no longer) open.
constexpr int16_t kNoHandle = -1;

// The key of an entry as a number, so that key order is plain unsigned order. One 32-bit load or
// store with a byte swap: the sort does this at every compare.
inline uint32_t defect_key(const DefectEntry& entry) {
  uint32_t stored;
  std::memcpy(&stored, entry.bytes, sizeof stored);
  return std::endian::native == std::endian::big ? stored : __builtin_bswap32(stored);
}

inline void defect_set_key(DefectEntry& entry, uint32_t key) {
  const uint32_t stored = std::endian::native == std::endian::big ? key : __builtin_bswap32(key);
  std::memcpy(entry.bytes, &stored, sizeof stored);
}

// Clears the table, the texts and the counts, and marks both handles as not open.
void convert_reset_state();
