// The QRX card's controller board, as the task file shows it while the device register holds
// 0x10: control bytes in base+3, the bit-serial link in base+7 with its acknowledge in bit 0 of
// base+3, replies in base+7, and the free-running count in base+3/6/5/4. It records what the host
// sent so that tests can check the program's behaviour.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/virtual_clock.h"

namespace sim {

// How the controller board behaves; the defaults are a working board.
struct BoardOptions {
  bool silent = false;     // firmware dead: ignores the link, acknowledge stays 0, no replies
  bool ack_stuck = false;  // the acknowledge bit reads 1 whatever the clock does
  uint8_t power_on_reply = 0x00;  // the reply register before any frame
  // The load: after the five bytes of the load frame, the reply register shows `load_first_reply`
  // for the first read and `load_busy_polls` more reads, then 0xFF for one read, then
  // `load_status`.
  uint8_t load_first_reply = 0xD9;
  int load_busy_polls = 3;
  uint8_t load_status = 0x50;
  // A command frame: the reply after the command byte, the status after the operand.
  uint8_t command_reply = 0xC0;
  uint8_t command_status = 0x50;
  // The count no longer runs and always shows `stuck_count` (clear and hold do nothing).
  bool timer_stuck = false;
  uint32_t stuck_count = 0;
  // Keep every control byte for control_bytes(). Every timer reading sends two, so long runs that
  // no test reads back turn this off.
  bool record_control_bytes = true;
};

class ControllerBoard {
 public:
  // The count's rate: 125 counts (one timer unit of the program) are 1 ms.
  static constexpr uint64_t kNsPerCount = 8000;
  static constexpr uint32_t kCountMask = 0x0FFFFFFF;  // 28 bits
  static constexpr uint8_t kSelectValue = 0x10;       // the device register value that selects it
  static constexpr uint8_t kUndriven = 0xFF;          // what undriven data lines read
  static constexpr uint8_t kLoadCommand = 0x99;
  static constexpr uint8_t kLoadDone = 0xFF;
  static constexpr size_t kLoadFrameBytes = 5;

  // The parameters of a completed load frame.
  struct Load {
    uint8_t number;
    uint8_t revision;
    uint16_t address;  // as sent: the configured address shifted left one bit
  };

  ControllerBoard(VirtualClock& clock, const BoardOptions& options);

  // Every write of the device register, whoever it selects.
  void device_written(uint8_t value);
  bool selected() const { return selected_; }
  // Registers 0..7 of the task file while selected.
  uint8_t read(uint8_t reg);
  void write(uint8_t reg, uint8_t value);

  uint32_t count() const;
  bool timer_held() const { return held_; }

  // What the host sent: every control byte in order, the link bytes of each selection that
  // carried any, and the loads.
  const std::vector<uint8_t>& control_bytes() const { return control_bytes_; }
  const std::vector<std::vector<uint8_t>>& frames() const { return frames_; }
  std::vector<uint8_t> received_bytes() const;
  const std::vector<Load>& loads() const { return loads_; }

 private:
  enum class Phase { kIdle, kLoading };

  void control(uint8_t value);
  void link(uint8_t value);
  void byte_received(uint8_t value);
  uint8_t reply();

  VirtualClock& clock_;
  BoardOptions options_;
  bool selected_ = false;

  // The link: the clock line as last written, the acknowledge, the bits of the byte so far.
  bool clock_high_ = false;
  bool ack_ = false;
  int bits_ = 0;
  uint8_t shift_ = 0;
  bool frame_open_ = false;  // a byte of this selection has started a frame in frames_

  uint8_t reply_;
  Phase phase_ = Phase::kIdle;
  int load_reads_ = 0;

  // The count: running time accumulated up to the last hold, and since when it runs again.
  bool held_ = false;
  uint64_t counted_ns_ = 0;
  uint64_t running_since_ns_ = 0;

  std::vector<uint8_t> control_bytes_;
  std::vector<std::vector<uint8_t>> frames_;
  std::vector<Load> loads_;
};

}  // namespace sim
