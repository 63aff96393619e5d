// The QRX card's controller board, as the task file shows it while the device register holds
// 0x10: control bytes in base+3, the bit-serial link in base+7 with its acknowledge in bit 0 of
// base+3, replies in base+7, and the free-running count in base+3/6/5/4. It refuses what the real
// board would refuse (docs/sim-devices.md lists the rules) and records each refusal in its
// protocol monitor, and a load meant for another board among its mismatches; it also records what
// the host sent so that tests can check the program.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/board/board_count.h"
#include "sim/board/board_firmware.h"
#include "sim/board/board_lines.h"
#include "sim/board/board_link.h"
#include "sim/board/board_options.h"
#include "sim/core/protocol_monitor.h"
#include "sim/core/virtual_clock.h"

namespace sim {

class ControllerBoard {
 public:
  static constexpr uint8_t kSelectValue = 0x10;  // the device register value that selects it
  static constexpr uint8_t kUndriven = 0xFF;     // what undriven data lines read

  using Load = BoardFirmware::Load;

  ControllerBoard(VirtualClock& clock, const BoardOptions& options);

  // Every write of the device register, whoever it selects.
  void device_written(uint8_t value) {
    count_.break_readout();
    if (value == kSelectValue) return select();
    selected_ = false;
    control_open_ = false;
  }
  // Every write of base+4: the card's line initialisation reaches the board selected or not.
  void line_init_written(uint8_t value) { lines_.line_init(value); }
  bool selected() const { return selected_; }
  // Registers 0..7 of the task file while selected.
  uint8_t read(uint8_t reg);
  void write(uint8_t reg, uint8_t value);

  uint32_t count() const { return count_.count(clock_.now_ns()); }
  bool timer_held() const { return count_.held(); }

  // What the host sent: every control byte in order, the link bytes of each selection that
  // carried any, and the load frames.
  const std::vector<uint8_t>& control_bytes() const { return control_bytes_; }
  const std::vector<std::vector<uint8_t>>& frames() const { return firmware_.frames(); }
  std::vector<uint8_t> received_bytes() const;
  const std::vector<Load>& loads() const { return firmware_.loads(); }

  // What the board refused, and what showed that the configuration is another board's.
  const ProtocolMonitor& monitor() const { return monitor_; }
  const ProtocolMonitor& mismatches() const { return mismatches_; }

 private:
  using Access = BoardFirmware::Access;

  // The checks every access to the board passes: the lines' settling after 0x87 and the load.
  // False when the firmware cannot take the access.
  bool accessed(Access access) {
    const uint64_t now = clock_.now_ns();
    if (lines_.drivers_settling(now)) drivers_not_settled(now);
    return firmware_.access(access, now);
  }
  [[gnu::cold]] void drivers_not_settled(uint64_t now_ns);
  // A select, a read (of register `reg`) or a link write while control bytes wait for their
  // release.
  void check_control_frame_closed(const char* access, int reg = -1) {
    if (control_open_) control_frame_open(access, reg);
  }
  [[gnu::cold]] void control_frame_open(const char* access, int reg);
  void select();
  void control(uint8_t value);
  void link(uint8_t value);
  uint8_t read_count(BoardCount::Byte byte, uint8_t reg);
  [[gnu::cold]] void count_read_refused(bool out_of_order, bool while_running, uint8_t reg);

  VirtualClock& clock_;
  BoardOptions options_;
  ProtocolMonitor monitor_;
  ProtocolMonitor mismatches_;
  BoardLink link_;
  BoardCount count_;
  BoardFirmware firmware_;
  bool selected_ = false;

  BoardLines lines_;
  bool control_open_ = false;  // control bytes written in this selection, not yet released
  uint8_t last_control_ = 0;

  std::vector<uint8_t> control_bytes_;
};

}  // namespace sim
