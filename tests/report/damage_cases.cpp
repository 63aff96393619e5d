#include "tests/report/damage_cases.h"

#include <utility>

namespace report_test {
namespace {

void truncate_by(std::string& bytes, size_t count) {
  bytes.resize(bytes.size() - count);
}

// Changes the byte at `offset` of the first occurrence of `text`.
std::function<void(std::string&)> change_in(std::string text, size_t offset, char value) {
  return [text = std::move(text), offset, value](std::string& bytes) {
    bytes.at(bytes.find(text) + offset) = value;
  };
}

}  // namespace

std::vector<FixtureRecord> base_records() {
  return {{0x000012345678, 0x03}, {0x000000000010, 0x01}, {0x000012345678, 0x03},
          {0x0001000100FF, 0x07}, {0x0000000100FF, 0x07}, {0x000000000005, 0x02},
          {0x000100000005, 0x02}};
}

const std::vector<DamageCase>& damage_cases() {
  static const std::vector<DamageCase> kCases = {
      {"DefectBinLastRecordCut",
       "defect.bin",
       [](std::string& b) { truncate_by(b, 8); },
       {"defect.bin, offset 64: file size: expected 16 + 8 * 7 (record count at offset 0) = 72 "
        "bytes, found 64 bytes"}},
      {"DefectTxtCutInLastLine",
       "defect.txt",
       [](std::string& b) { truncate_by(b, 10); },
       {"defect.txt, offset 575: file size: expected 270 + 45 * 7 (defect.bin's record count) = "
        "585 bytes, found 575 bytes"}},
      {"SortedTxtLastLineCut",
       "sorted.txt",
       [](std::string& b) { truncate_by(b, 22); },
       {"sorted.txt, line 16: line count: expected 11 + 5 (keys sorted from defect.bin) = 16 "
        "lines, found 15 lines"}},
      {"SortedBinLastKeyCut",
       "sorted.bin",
       [](std::string& b) { truncate_by(b, 4); },
       {"sorted.bin, offset 18: file size: expected 2 + 4 * 5 (count at offset 0) = 22 bytes, "
        "found 18 bytes"}},
      {"DefectDftCut",
       "defect.dft",
       [](std::string& b) { b.resize(36000); },
       {"defect.dft, offset 36000: file size: expected 36325 bytes, found 36000 bytes"}},
      {"DefectBinStepChanged",
       "defect.bin",
       [](std::string& b) { b.at(16 + 8 + 6) = 0x09; },
       {"defect.txt, line 5, column 43: record 1 (defect.bin offset 24): expected \"00001  LBA: "
        "000000000010  00000Gb  Step: 09\" + CR LF, found \"00001  LBA: 000000000010  00000Gb  "
        "Step: 01\" + CR LF"}},
      {"DefectBinCountChanged",
       "defect.bin",
       [](std::string& b) { b.at(0) = 6; },
       {"defect.bin, offset 64: file size: expected 16 + 8 * 6 (record count at offset 0) = 64 "
        "bytes, found 72 bytes",
        "defect.txt, offset 540: file size: expected 270 + 45 * 6 (defect.bin's record count) = "
        "540 bytes, found 585 bytes",
        "defect.txt, line 3, column 20: count line (from defect.bin's header): expected \"Number "
        "errors: 00006   All test PASS\" + 42 blanks + CR LF, found \"Number errors: 00007   All "
        "test PASS\" + 42 blanks + CR LF",
        "sorted.txt, line 9, column 18: records read (defect.bin's record count): expected \"All "
        "Defects:     6\", found \"All Defects:     7\""}},
      {"DefectTxtLbaDigitChanged",
       "defect.txt",
       change_in("00002  LBA: 0000", 16, '9'),
       {"defect.txt, line 6, column 17: record 2 (defect.bin offset 32): expected \"00002  LBA: "
        "000012345678  00145Gb  Step: 03\" + CR LF, found \"00002  LBA: 000092345678  00145Gb  "
        "Step: 03\" + CR LF"}},
      {"DefectTxtTitleChanged",
       "defect.txt",
       [](std::string& b) { b.at(0) = 'K'; },
       {"defect.txt, line 1, column 1: title line: expected \"Corvellinax Rev 1_05  03.02.04\" + "
        "78 blanks + CR LF, found \"Korvellinax Rev 1_05  03.02.04\" + 78 blanks + CR LF"}},
      {"SortedTxtKeyDigitChanged",
       "sorted.txt",
       change_in("    3  LBA: 000100FF", 19, 'E'),
       {"sorted.txt, line 14, column 20: sorted key 3: expected \"    3  LBA: 000100FF\", found "
        "\"    3  LBA: 000100FE\""}},
      {"SortedTxtSortedCountChanged",
       "sorted.txt",
       change_in("Sorted Defects:     5", 20, '4'),
       {"sorted.txt, line 10, column 21: sorted count (keys sorted from defect.bin): expected "
        "\"Sorted Defects:     5\", found \"Sorted Defects:     4\""}},
      {"SortedTxtBareLineFeed",
       "sorted.txt",
       [](std::string& b) { b.erase(b.find("\r\n"), 1); },
       {"sorted.txt, line 1, column 53: line end: expected CR LF, found LF alone"}},
      {"SortedBinKeyByteChanged",
       "sorted.bin",
       [](std::string& b) { b.at(6) = 0x11; },
       {"sorted.bin, offset 6: sorted key 2: expected 00000010, found 00000011"}},
      {"SortedBinCountChanged",
       "sorted.bin",
       [](std::string& b) { b.at(0) = 4; },
       {"sorted.bin, offset 0: sorted count: expected 5 (keys sorted from defect.bin), found 4",
        "sorted.bin, offset 18: file size: expected 2 + 4 * 4 (count at offset 0) = 18 bytes, "
        "found 22 bytes"}},
      {"SortedBinUnsorted",
       "sorted.bin",
       [](std::string& b) {
         for (size_t k = 0; k < 4; ++k) std::swap(b.at(2 + k), b.at(6 + k));
       },
       {"sorted.bin, offset 2: sorted key 1: expected 00000005, found 00000010",
        "sorted.bin, offset 6: sorted key 2: expected 00000010, found 00000005",
        "sorted.bin, offset 6: key order: key 2 of the list: expected at least 00000010 (the key "
        "before it), found 00000005"}},
      {"DefectDftHeaderByteChanged",
       "defect.dft",
       [](std::string& b) { b.at(3) = '\xA5'; },
       {"defect.dft, offset 3: header: expected A4 8D 00 00 00 00 00 00 00, found A5 8D 00 00 00 "
        "00 00 00 00"}},
      {"DefectDftRecordFlagCleared",
       "defect.dft",
       [](std::string& b) { b.at(67 + 9 + 4) = 0; },
       {"defect.dft, offset 80: record 2, key 00000010: expected 01 00 00 00 00, found 00 00 00 "
        "00 00"}},
      {"DefectDftFillerByteSet",
       "defect.dft",
       [](std::string& b) { b.at(67 + 9 * 100 + 8) = 1; },
       {"defect.dft, offset 975: filler record 101: expected 00, found 01"}},
      {"DefectDftTrailerCountChanged",
       "defect.dft",
       [](std::string& b) { b.at(36067) = 6; },
       {"defect.dft, offset 36067: trailer (sorted count 5): expected 05 00 00 00 00 00 00 00 00, "
        "found 06 00 00 00 00 00 00 00 00"}},
  };
  return kCases;
}

}  // namespace report_test
