// The ATA side of a card's task file: what sits behind registers 0 to 7 when the controller board
// does not answer. The card passes every access on with the register number.
#pragma once

#include <cstdint>

namespace sim {

namespace task_reg {
constexpr uint8_t kData = 0;
constexpr uint8_t kErrorFeatures = 1;
constexpr uint8_t kSectorCount = 2;
constexpr uint8_t kLbaLow = 3;
constexpr uint8_t kLbaMid = 4;
constexpr uint8_t kLbaHigh = 5;
constexpr uint8_t kDevice = 6;
constexpr uint8_t kStatusCommand = 7;
}  // namespace task_reg

class TaskFileDevice {
 public:
  virtual ~TaskFileDevice() = default;
  virtual uint8_t read8(uint8_t reg) = 0;
  virtual void write8(uint8_t reg, uint8_t value) = 0;
  virtual uint16_t read16(uint8_t reg) = 0;
};

}  // namespace sim
