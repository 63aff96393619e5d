// The ATA drive's register bits and command codes, as the simulated drive knows them. The
// program has its own set; the drive's tests check one against the other.
#pragma once

#include <cstdint>

namespace sim::ata {

namespace status {
constexpr uint8_t kBsy = 0x80;
constexpr uint8_t kDrdy = 0x40;
constexpr uint8_t kDf = 0x20;
constexpr uint8_t kDsc = 0x10;
constexpr uint8_t kDrq = 0x08;
constexpr uint8_t kCorr = 0x04;
constexpr uint8_t kErr = 0x01;
}  // namespace status

namespace error {
constexpr uint8_t kUnc = 0x40;
constexpr uint8_t kIdnf = 0x10;
constexpr uint8_t kAbrt = 0x04;
constexpr uint8_t kTk0nf = 0x02;
constexpr uint8_t kAmnf = 0x01;
}  // namespace error

namespace device {
constexpr uint8_t kLba = 0x40;         // 28-bit LBA addressing
constexpr uint8_t kLbaTopMask = 0x0F;  // LBA bits 27 to 24
constexpr uint8_t kDevice1 = 0x10;     // DEV: the register addresses device 1, not device 0
}  // namespace device

namespace command {
constexpr uint8_t kRecalibrate = 0x10;
constexpr uint8_t kReadSectors = 0x20;
constexpr uint8_t kIdentifyDevice = 0xEC;
}  // namespace command

constexpr int kSectorBytes = 512;
constexpr int kSectorWords = 256;

}  // namespace sim::ata
