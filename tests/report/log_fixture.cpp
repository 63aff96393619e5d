#include "tests/report/log_fixture.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace report_test {
namespace {

constexpr size_t kTableCapacity = 12000;
constexpr size_t kDftRecords = 4000;

std::string text_of(const char* format, auto... values) {
  char buffer[128];
  std::snprintf(buffer, sizeof(buffer), format, values...);
  return buffer;
}

std::string le16(size_t v) {
  return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8 & 0xFF)};
}

Key key_of(uint64_t lba) {
  return {static_cast<uint8_t>(lba >> 24), static_cast<uint8_t>(lba >> 16),
          static_cast<uint8_t>(lba >> 8), static_cast<uint8_t>(lba)};
}

}  // namespace

size_t bubble_sort_with_marks(std::vector<Key>& keys) {
  const size_t n = keys.size();
  size_t sorted = n;
  // A pass that changes nothing leaves the table as the next pass finds it, so the passes the
  // program still makes after one change nothing; stopping there keeps large fixtures fast.
  bool changed = true;
  for (size_t pass = 0; pass < n && changed; ++pass) {
    changed = false;
    for (size_t i = 0; i + 1 < n; ++i) {
      int differ = -1;
      for (int b = 0; b < 4 && differ < 0; ++b) {
        if (keys[i + 1][b] != keys[i][b]) differ = b;
      }
      if (differ >= 0) {
        if (keys[i + 1][differ] < keys[i][differ]) {
          std::swap(keys[i], keys[i + 1]);
          changed = true;
        }
        continue;
      }
      bool left_has_ff = false;
      for (uint8_t byte : keys[i]) left_has_ff = left_has_ff || byte == 0xFF;
      if (!left_has_ff) {
        keys[i + 1] = {0xFF, 0xFF, 0xFF, 0xFF};
        --sorted;
        changed = true;
      }
    }
  }
  return sorted;
}

FixtureFiles render(const FixtureRun& run) {
  FixtureFiles out;
  const size_t n = run.records.size();

  // defect.bin: count, the header words as the drive gave them (step at 6, state marker at 7).
  std::string bin = le16(n) + std::string(14, '\0');
  bin[6] = static_cast<char>(run.header_step);
  bin[7] = static_cast<char>(run.state_marker);
  for (const FixtureRecord& r : run.records) {
    const uint8_t bytes[8] = {static_cast<uint8_t>(r.lba >> 16),
                              static_cast<uint8_t>(r.lba >> 24),
                              static_cast<uint8_t>(r.lba),
                              static_cast<uint8_t>(r.lba >> 8),
                              static_cast<uint8_t>(r.lba >> 32),
                              static_cast<uint8_t>(r.lba >> 40),
                              r.step,
                              r.other};
    bin.append(reinterpret_cast<const char*>(bytes), 8);
  }
  out.defect_bin = bin;

  const std::string blanks(78, ' ');
  std::string txt = "Corvellinax Rev 1_05  03.02.04" + blanks + "\r\n" + blanks + "\r\n";
  std::string count_line = "Number errors: ";
  if (run.state_marker == 0x21) {
    count_line += text_of("%05u", static_cast<unsigned>(n));
    count_line += run.header_step == 0x41 ? "   All test PASS" : "   Current Step:";
  }
  count_line.resize(78, ' ');
  txt += count_line + "\r\n";
  for (size_t i = 0; i < n; ++i) {
    const FixtureRecord& r = run.records[i];
    const auto g =
        static_cast<uint16_t>(static_cast<int32_t>(static_cast<uint32_t>(r.lba >> 11)) / 1024);
    txt += text_of("%05u  LBA: %04X%04X%04X  %05uGb  Step: %02X\r\n", static_cast<unsigned>(i),
                   static_cast<unsigned>(r.lba >> 32 & 0xFFFF),
                   static_cast<unsigned>(r.lba >> 16 & 0xFFFF),
                   static_cast<unsigned>(r.lba & 0xFFFF), unsigned{g}, unsigned{r.step});
  }
  out.defect_txt = txt;

  std::vector<Key> table;
  for (size_t i = 0; i < n && i < kTableCapacity; ++i) table.push_back(key_of(run.records[i].lba));
  const size_t s = bubble_sort_with_marks(table);
  out.sorted_count = s;

  const std::string stars(52, '*');
  std::string st =
      stars + "\r\n*** VEM/VEK Error Log File (Ver.1.04 15.12.2003) ***\r\n" + stars + "\r\n\r\n";
  st += text_of("File Creation Date: %d.%d.%d\r\n", run.day, run.month, run.year);
  st += text_of("File Creation Time: %2d:%02d:%02d\r\n", run.hour, run.minute, run.second);
  st += "Drive Model: " + run.model + "\r\n";
  st += "Drive Serial: " + run.serial + "\r\n";
  st += text_of("All Defects: %5d\r\nSorted Defects: %5d\r\n\r\n", static_cast<int>(table.size()),
                static_cast<int>(s));
  std::string sb = le16(s);
  for (size_t k = 0; k < s; ++k) {
    const Key& e = table[k];
    st +=
        text_of("%5d  LBA: %02X%02X%02X%02X\r\n", static_cast<int>(k + 1), e[0], e[1], e[2], e[3]);
    sb += {static_cast<char>(e[3]), static_cast<char>(e[2]), static_cast<char>(e[1]),
           static_cast<char>(e[0])};
  }
  out.sorted_txt = st;
  out.sorted_bin = sb;

  out.has_dft = s <= kDftRecords;
  if (out.has_dft) {
    std::string dft = std::string("\x00\x00\x01\xA4\x8D\x00\x00", 7) + std::string(60, '\0');
    for (size_t k = 0; k < kDftRecords; ++k) {
      if (k < s) {
        const Key& e = table[k];
        dft += {static_cast<char>(e[3]), static_cast<char>(e[2]), static_cast<char>(e[1]),
                static_cast<char>(e[0]), '\x01'};
        dft += std::string(4, '\0');
      } else {
        dft += std::string(9, '\0');
      }
    }
    dft += le16(s) + std::string(256, '\0');
    out.defect_dft = dft;
  }
  return out;
}

void write_files(const std::filesystem::path& dir, const FixtureFiles& files) {
  std::filesystem::create_directories(dir);
  write_bytes(dir / "defect.bin", files.defect_bin);
  write_bytes(dir / "defect.txt", files.defect_txt);
  write_bytes(dir / "sorted.txt", files.sorted_txt);
  write_bytes(dir / "sorted.bin", files.sorted_bin);
  std::filesystem::remove(dir / "defect.dft");
  if (files.has_dft) write_bytes(dir / "defect.dft", files.defect_dft);
}

size_t count_of(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace report_test
