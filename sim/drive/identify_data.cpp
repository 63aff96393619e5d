/*
 * Builds the 512-byte answer to IDENTIFY DEVICE from a model, a serial number and a capacity.
 * identify_data() starts from a zeroed array, so words it does not set read as 0, and fills it
 * through a WordWriter, whose text() hands each pair of characters to word(). The byte order is
 * fixed in word() alone.
 */
#include "sim/drive/identify_data.h"

#include <algorithm>

namespace sim {

namespace {

constexpr uint16_t kFixedDevice = 0x0040;   // word 0: not removable, fixed drive
constexpr uint16_t kLbaSupported = 0x0200;  // word 49, bit 9
constexpr uint16_t kHeads = 16;
constexpr uint16_t kSectorsPerTrack = 63;
constexpr uint32_t kMaxCylinders = 16383;
constexpr char kFirmwareRevision[] = "SIM 1.0";

class WordWriter {
 public:
  explicit WordWriter(std::array<uint8_t, ata::kSectorBytes>& bytes) : bytes_(bytes) {}

  void word(int n, uint16_t value) {
    bytes_[2 * n] = static_cast<uint8_t>(value);
    bytes_[2 * n + 1] = static_cast<uint8_t>(value >> 8);
  }

  void text(int first_word, int words, const std::string& text) {
    std::string field = text.substr(0, std::min<size_t>(text.size(), 2 * words));
    field.resize(2 * words, ' ');
    for (int k = 0; k < words; ++k) {
      const auto high = static_cast<uint8_t>(field[2 * k]);
      const auto low = static_cast<uint8_t>(field[2 * k + 1]);
      // The first character goes high and word() stores the low byte first, so each pair lies
      // swapped in the buffer: "SIM 1.0", padded to 8, is stored as "IS M.1 0".
      word(first_word + k, static_cast<uint16_t>(high << 8 | low));
    }
  }

 private:
  std::array<uint8_t, ata::kSectorBytes>& bytes_;
};

}  // namespace

std::array<uint8_t, ata::kSectorBytes> identify_data(const std::string& model,
                                                     const std::string& serial,
                                                     uint64_t capacity_sectors) {
  std::array<uint8_t, ata::kSectorBytes> bytes{};
  WordWriter w(bytes);
  // The minimum is taken in 64 bits before narrowing; a capacity of 2^32 cast first would become
  // 0.
  const uint32_t addressable =
      static_cast<uint32_t>(std::min<uint64_t>(capacity_sectors, kLba28Sectors));
  // 1,000,000 sectors over 16 * 63 = 1008 give 992 cylinders, the remainder dropped; from 16383 *
  // 1008 = 16,514,064 sectors on, the count stays at 16383.
  const uint32_t cylinders =
      std::min(kMaxCylinders, addressable / (uint32_t{kHeads} * kSectorsPerTrack));
  w.word(identify_word::kGeneral, kFixedDevice);
  w.word(identify_word::kCylinders, static_cast<uint16_t>(cylinders));
  w.word(identify_word::kHeads, kHeads);
  w.word(identify_word::kSectorsPerTrack, kSectorsPerTrack);
  w.text(identify_word::kSerial, identify_word::kSerialWords, serial);
  w.text(identify_word::kFirmware, identify_word::kFirmwareWords, kFirmwareRevision);
  w.text(identify_word::kModel, identify_word::kModelWords, model);
  w.word(identify_word::kCapabilities, kLbaSupported);
  w.word(identify_word::kCapacityLow, static_cast<uint16_t>(addressable));
  w.word(identify_word::kCapacityHigh, static_cast<uint16_t>(addressable >> 16));
  return bytes;
}

}  // namespace sim
