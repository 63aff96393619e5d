// defect.dft: present with 4000 records when at most 4000 keys were sorted, absent otherwise.
#include <algorithm>
#include <array>

#include "tools/log_formats/log_formats.h"
#include "tools/qrxreport/check/check_parts.h"

namespace qrxreport {
namespace {

// Bytes shown from the first difference on, enough for one record.
constexpr size_t kShownBytes = log_format::defect_dft::kRecordBytes;

// Compares a block at its fixed offset; the finding points at its first differing byte and shows
// the bytes from there.
void expect_block(const FileData& file, size_t offset, const uint8_t* expected, size_t count,
                  const std::string& subject, CappedFindings* sink) {
  // Indexing works on the bytes held in memory, and offset is checked against their number before
  // any pointer is formed.
  const std::vector<uint8_t>& bytes = file.bytes;
  if (offset >= bytes.size()) return;  // the size finding covers what is missing
  // A block cut off by the end of the file is compared only as far as it goes, which keeps
  // std::mismatch inside both ranges.
  const size_t present = std::min(count, bytes.size() - offset);
  const auto [want, got] = std::mismatch(expected, expected + present, bytes.data() + offset);
  if (want == expected + present) return;
  const size_t at = static_cast<size_t>(want - expected);
  // Clipped to what is left of the block, so a difference in its last byte shows just that byte.
  const size_t shown = std::min(kShownBytes, present - at);
  sink->add({file.name, Where::kOffset, offset + at, 0, subject, hex_bytes(want, shown),
             hex_bytes(got, shown)});
}

}  // namespace

void check_defect_dft(const FileData& file, const Reference& ref, std::vector<Finding>* out) {
  namespace f = log_format::defect_dft;
  const size_t s = ref.sorted.size();
  const std::string sorted_note = std::to_string(s) + " keys sorted from defect.bin";
  // The bound itself still has a file: with 4000 keys the blocks are checked, with 4001 the file
  // must be absent.
  if (s > f::kRecords) {
    if (file.present) {
      out->push_back({file.name, Where::kFile, 0, 0, "presence",
                      "no file (" + sorted_note + ", more than 4000)",
                      "a file of " + std::to_string(file.size) + " bytes"});
    }
    return;
  }
  if (!file.present) {
    out->push_back({file.name, Where::kFile, 0, 0, "presence",
                    "a file of 36325 bytes (" + sorted_note + ", at most 4000)", "no file"});
    return;
  }
  // A wrong size does not end the check; the blocks that are there are still compared. The offset
  // is where the sizes part: 36000 for a file of 36000 bytes, 36325 for a longer one.
  if (file.size != f::kFileBytes) {
    out->push_back({file.name, Where::kOffset, std::min<uint64_t>(file.size, f::kFileBytes), 0,
                    "file size", "36325 bytes", std::to_string(file.size) + " bytes"});
  }

  // Header, records and trailer share this collector, so the limit counts them together.
  CappedFindings blocks(out, file.name, "records");
  // Zero-initialised, so the header bytes after kHeaderStart are expected to be zero.
  std::array<uint8_t, f::kHeaderBytes> header{};
  std::copy(std::begin(f::kHeaderStart), std::end(f::kHeaderStart), header.begin());
  expect_block(file, 0, header.data(), header.size(), "header", &blocks);
  // Every slot is checked, used or not: those from s on keep their zero bytes and are named as
  // filler.
  for (size_t k = 0; k < f::kRecords; ++k) {
    std::array<uint8_t, f::kRecordBytes> record{};
    std::string subject = "filler record " + std::to_string(k + 1);
    if (k < s) {
      // The key goes in low byte first: 0x12345678 becomes 78 56 34 12.
      for (size_t b = 0; b < log_format::sorted_bin::kKeyBytes; ++b)
        record[b] = ref.sorted[k] >> (8 * b);
      record[f::kRecordFlagOffset] = f::kRecordFlag;
      subject = "record " + std::to_string(k + 1) + ", key " + key_hex(ref.sorted[k]);
    }
    expect_block(file, f::kHeaderBytes + f::kRecordBytes * k, record.data(), record.size(), subject,
                 &blocks);
  }
  std::array<uint8_t, f::kTrailerBytes> trailer{};
  // s is at most 4000 here, so two bytes hold it; 4000 is 0x0FA0 and is stored as A0 0F.
  trailer[0] = static_cast<uint8_t>(s);
  trailer[1] = static_cast<uint8_t>(s >> 8);
  expect_block(file, f::kTrailerOffset, trailer.data(), trailer.size(),
               "trailer (sorted count " + std::to_string(s) + ")", &blocks);
  blocks.finish();
}

}  // namespace qrxreport
