// The five output files worked out from a drive image by their formats alone, for comparing with
// what the program wrote: the header sector at LBA 1, record i at LBA i + 2, sector bytes in the
// order the drive delivers them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "tools/log_formats/log_formats.h"

namespace expected {

namespace drive_log = log_format::drive_log;

// Only sorted_txt takes these facts; the other files are worked out from the image alone.
struct RunFacts {
  std::string model;   // the 38 characters taken from the drive
  std::string serial;  // the 20 characters
  int year, month, day, hour, minute, second;
};

// Whether any byte of `key` is a byte of the sort's mark.
inline bool holds_mark_byte(uint32_t key) {
  bool holds = false;
  // Goes from the low byte up; the cast drops everything above the byte that was shifted down.
  for (size_t b = 0; b < log_format::sorted_bin::kKeyBytes; ++b) {
    holds = holds || static_cast<uint8_t>(key >> (8 * b)) == log_format::kMarkByte;
  }
  return holds;
}

// A read-only view of the drive image. It keeps a reference, so the vector must outlive the Log.
class Log {
 public:
  explicit Log(const std::vector<uint8_t>& image) : image_(image) {}

  uint8_t byte(size_t lba, size_t n) const {
    const size_t at = lba * drive_log::kSectorBytes + n;
    // Past the image's end the drive reads as zeros, so a short image needs no padding.
    return at < image_.size() ? image_[at] : 0;
  }
  uint8_t header(size_t n) const { return byte(drive_log::kHeaderLba, n); }
  uint16_t count() const {
    const size_t at = drive_log::kEndLbaOffset;
    // The header holds the end LBA, low byte first. Subtracting the first record's LBA gives the
    // count, modulo 65536: an end LBA of 0 gives 65534.
    return static_cast<uint16_t>((header(at) | header(at + 1) << 8) - drive_log::kFirstRecordLba);
  }
  uint8_t record(size_t i, size_t n) const { return byte(drive_log::kFirstRecordLba + i, n); }
  // The low 32 bits of the LBA, most significant byte first. LBA 0x000123456789 has the key
  // 0x23456789, so LBAs that differ only above bit 31 share a key.
  uint32_t key(size_t i) const {
    return uint32_t{record(i, drive_log::kLbaBits31To24)} << 24 |
           uint32_t{record(i, drive_log::kLbaBits23To16)} << 16 |
           uint32_t{record(i, drive_log::kLbaBits15To8)} << 8 | record(i, drive_log::kLbaBits7To0);
  }
  uint64_t lba(size_t i) const {
    return uint64_t{record(i, drive_log::kLbaBits47To40)} << 40 |
           uint64_t{record(i, drive_log::kLbaBits39To32)} << 32 | key(i);
  }
  // The cap applies to the sorted files only; defect_bin and defect_txt go through the whole
  // count().
  size_t stored() const { return std::min<size_t>(count(), log_format::kSortedCapacity); }

  // Ascending; a key without a byte of the mark once, one with such a byte as often as it was read.
  std::vector<uint32_t> sorted_keys() const {
    std::vector<uint32_t> keys;
    for (size_t i = 0; i < stored(); ++i) keys.push_back(key(i));
    // Sorting brings equal keys together, so comparing with kept.back() is enough to find repeats.
    std::sort(keys.begin(), keys.end());
    std::vector<uint32_t> kept;
    for (const uint32_t k : keys) {
      if (holds_mark_byte(k) || kept.empty() || kept.back() != k) kept.push_back(k);
    }
    return kept;
  }

 private:
  const std::vector<uint8_t>& image_;
};

// The values go through C varargs, so each must match its conversion in `fmt`. Text beyond 255
// characters is cut off.
inline std::string format(const char* fmt, auto... values) {
  char text[256];
  std::snprintf(text, sizeof(text), fmt, values...);
  return text;
}

// Gives a std::string, so that the format's string constants can be joined with +.
inline std::string text(std::string_view part) {
  return std::string(part);
}

inline void put_le16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

// Low half first, each half low byte first: 0x12345678 becomes 78 56 34 12.
inline void put_le32(std::vector<uint8_t>& out, uint32_t value) {
  put_le16(out, static_cast<uint16_t>(value));
  put_le16(out, static_cast<uint16_t>(value >> 16));
}

// `bytes` of the sector at LBA `lba` from byte `from`, each 16-bit word's two bytes swapped.
inline void put_swapped(std::vector<uint8_t>& out, const Log& log, size_t lba, size_t from,
                        size_t bytes) {
  namespace f = log_format::defect_bin;
  // `bytes` is the end position in the sector, not a length: from 4 to 16 puts out 12 bytes. Each
  // step also reads n + 1, so the range must be whole words.
  for (size_t n = from; n < bytes; n += f::kWordBytes) {
    out.push_back(log.byte(lba, n + 1));
    out.push_back(log.byte(lba, n));
  }
}

inline std::vector<uint8_t> defect_bin(const Log& log) {
  namespace f = log_format::defect_bin;
  std::vector<uint8_t> bin;
  put_le16(bin, log.count());
  // The count is already out, in place of the header's end LBA, so the copy starts behind that
  // field.
  put_swapped(bin, log, drive_log::kHeaderLba, f::kCountOffset + f::kCountBytes, f::kHeaderBytes);
  for (size_t i = 0; i < log.count(); ++i) {
    put_swapped(bin, log, drive_log::kFirstRecordLba + i, 0, f::kRecordBytes);
  }
  return bin;
}

inline uint16_t gigabyte(uint64_t lba) {
  namespace f = log_format::defect_txt;
  // A 48-bit LBA can give a quotient wider than 32 bits: only the low 32 are kept, taken as
  // signed, before the division into gigabytes.
  const auto d = static_cast<int32_t>(static_cast<uint32_t>(lba / f::kSectorsPerMegabyte));
  return static_cast<uint16_t>(d / f::kMegabytesPerGigabyte);
}

// Records are numbered from 0 here, while the entries in sorted_txt start at 1.
inline std::string record_line(const Log& log, size_t i) {
  namespace f = log_format::defect_txt;
  const auto at = [&](size_t n) { return log.record(i, n); };
  return format("%05u", static_cast<unsigned>(i)) + text(f::kLbaLabel) +
         format("%02X%02X%02X%02X%02X%02X", at(drive_log::kLbaBits47To40),
                at(drive_log::kLbaBits39To32), at(drive_log::kLbaBits31To24),
                at(drive_log::kLbaBits23To16), at(drive_log::kLbaBits15To8),
                at(drive_log::kLbaBits7To0)) +
         text(f::kPositionGap) + format("%05u", unsigned{gigabyte(log.lba(i))}) +
         text(f::kStepLabel) + format("%02X", at(drive_log::kRecordStep)) +
         text(log_format::kLineEnd);
}

inline std::string defect_txt(const Log& log) {
  namespace f = log_format::defect_txt;
  const std::string end = text(log_format::kLineEnd);
  const std::string blanks(f::kTextColumns, ' ');
  std::string count_line = text(f::kCountPrefix);
  // In any other state the line has the prefix alone, but the records are still listed below it.
  if (log.header(drive_log::kStateOffset) == f::kStateRecorded) {
    count_line += format("%05u", unsigned{log.count()});
    count_line +=
        log.header(drive_log::kStepOffset) == f::kStepAllPassed ? f::kAllPassed : f::kCurrentStep;
  }
  // Pads the line to the full column width, whichever parts it received.
  count_line.resize(f::kTextColumns, ' ');
  std::string txt = text(f::kTitle) + blanks + end + blanks + end + count_line + end;
  for (size_t i = 0; i < log.count(); ++i) txt += record_line(log, i);
  return txt;
}

inline std::string sorted_txt(const Log& log, const RunFacts& run) {
  namespace f = log_format::sorted_txt;
  const std::vector<uint32_t> keys = log.sorted_keys();
  std::string txt;
  const auto line = [&](const std::string& content) {
    txt += content + text(log_format::kLineEnd);
  };
  line(text(f::kStars));
  line(text(f::kBanner));
  line(text(f::kStars));
  line("");
  line(text(f::kDatePrefix) + format("%d.%d.%d", run.day, run.month, run.year));
  // The hour is padded with a blank, the rest with zeros: " 9:05:07". The date above has no
  // padding: "3.2.2004".
  line(text(f::kTimePrefix) + format("%2d:%02d:%02d", run.hour, run.minute, run.second));
  line(text(f::kModelPrefix) + run.model);
  line(text(f::kSerialPrefix) + run.serial);
  // Counts the keys before repeats are dropped, the next line after: keys 5, 5, 7 without a mark
  // byte give 3 and 2.
  line(text(f::kAllDefectsPrefix) + format("%5d", static_cast<int>(log.stored())));
  line(text(f::kSortedDefectsPrefix) + format("%5d", static_cast<int>(keys.size())));
  line("");
  for (size_t k = 0; k < keys.size(); ++k) {
    line(format("%5d", static_cast<int>(k + 1)) + text(f::kEntryLabel) + format("%08X", keys[k]));
  }
  return txt;
}

inline std::vector<uint8_t> sorted_bin(const Log& log) {
  const std::vector<uint32_t> keys = log.sorted_keys();
  std::vector<uint8_t> bin;
  put_le16(bin, static_cast<uint16_t>(keys.size()));
  for (const uint32_t k : keys) put_le32(bin, k);
  return bin;
}

// Only for at most defect_dft::kRecords sorted keys; above that no file is written.
inline std::vector<uint8_t> defect_dft(const Log& log) {
  namespace f = log_format::defect_dft;
  const std::vector<uint32_t> keys = log.sorted_keys();
  std::vector<uint8_t> dft(f::kHeaderBytes, 0);
  std::copy(std::begin(f::kHeaderStart), std::end(f::kHeaderStart), dft.begin());
  // Runs over every slot of the table, not just the used ones; slots past the last key stay zero.
  for (size_t k = 0; k < f::kRecords; ++k) {
    const size_t start = dft.size();
    if (k < keys.size()) put_le32(dft, keys[k]);
    // Fills the slot up with zeros. It must come before the flag, whose byte may not exist until
    // then.
    dft.resize(start + f::kRecordBytes, 0);
    if (k < keys.size()) dft[start + f::kRecordFlagOffset] = f::kRecordFlag;
  }
  // The number of keys follows the full table, so its position does not depend on how many there
  // are.
  put_le16(dft, static_cast<uint16_t>(keys.size()));
  dft.resize(f::kFileBytes, 0);
  return dft;
}

}  // namespace expected
