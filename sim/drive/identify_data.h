// The 256 words that the simulated drive answers IDENTIFY DEVICE with.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "sim/drive/ata_registers.h"

namespace sim {

// Word numbers of the IDENTIFY DEVICE data that the drive fills in.
namespace identify_word {
constexpr int kGeneral = 0;
constexpr int kCylinders = 1;
constexpr int kHeads = 3;
constexpr int kSectorsPerTrack = 6;
constexpr int kSerial = 10;  // 10 words, 20 characters
constexpr int kSerialWords = 10;
constexpr int kFirmware = 23;  // 4 words, 8 characters
constexpr int kFirmwareWords = 4;
constexpr int kModel = 27;  // 20 words, 40 characters
constexpr int kModelWords = 20;
constexpr int kCapabilities = 49;
constexpr int kCapacityLow = 60;  // user-addressable sectors in 28-bit LBA, low word first
constexpr int kCapacityHigh = 61;
}  // namespace identify_word

// What words 60-61 report of a larger drive: every sector that a 28-bit LBA reaches.
constexpr uint32_t kLba28Sectors = 0x0FFFFFFF;

// The data in the byte order of a sector (byte 2n is the low byte of word n). Text fields carry
// two characters a word, the first in the high byte, padded with spaces and cut to their size.
// A capacity beyond kLba28Sectors is reported as kLba28Sectors.
std::array<uint8_t, ata::kSectorBytes> identify_data(const std::string& model,
                                                     const std::string& serial,
                                                     uint64_t capacity_sectors);

}  // namespace sim
