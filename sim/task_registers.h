// The ATA side of a card's task file: the registers 0 to 7 the card passes on to its drive, by
// number, when the controller board does not answer.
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

}  // namespace sim
