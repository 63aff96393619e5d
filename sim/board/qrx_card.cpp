/*
 * Routes port accesses to the controller board or the drive, and keeps the configuration registers
 * that decide where those ports lie. window() derives the decoded block from the command register
 * and BAR0, so a configuration write moves it or turns it off. Within the block, the board's
 * selection picks who answers, and a write to the device register is what both sides see.
 */
#include "sim/board/qrx_card.h"

#include <string>

#include "sim/board/card_rules.h"

namespace sim {

namespace {

// Where the BIOS put card `index`'s BAR, or 0 when it left the card alone.
uint16_t bios_bar(const CardOptions& card, uint16_t card0_bar, int index) {
  // With the default options, card 2 gets BAR0 at 0xD000 + 0x0100 * 2 = 0xD200.
  return card.bios_assigned ? static_cast<uint16_t>(card0_bar + card.bios_stride * index) : 0;
}

}  // namespace

QrxCard::QrxCard(VirtualClock& clock, int index, const CardOptions& card, const BoardOptions& board,
                 AtaDrive* drive)
    : monitor_(clock, "card"),
      board_(clock, board),
      drive_(drive),
      vendor_id_(card.vendor_id),
      device_id_(card.device_id),
      command_(card.bios_assigned ? kCommandIoEnable : 0),
      bar0_low_(bios_bar(card, card.bios_bar0, index)),
      bar1_low_(bios_bar(card, card.bios_bar1, index)) {}

// A port above 64 KiB cannot be reached, so a BAR with a high word decodes nothing.
PortWindow QrxCard::window() const {
  if ((command_ & kCommandIoEnable) == 0 || bar0_high_ != 0) return PortWindow{};
  return PortWindow{task_file_base(), kTaskFilePorts};
}

uint8_t QrxCard::read8(uint16_t port) {
  const uint8_t reg = reg_of(port);
  if (board_.selected()) return board_.read(reg);
  return drive_ != nullptr ? drive_->read8(reg) : PortBus::kFloating8;
}

void QrxCard::write8(uint16_t port, uint8_t value) {
  const uint8_t reg = reg_of(port);
  // Comes before the selection is looked at, because the line initialisation counts whether or not
  // the board is selected. The write then still goes on to the selected side.
  if (reg == task_reg::kLbaMid) board_.line_init_written(value);
  if (reg == task_reg::kDevice) {
    if (drive_ != nullptr) drive_->write8(reg, value);
    board_.device_written(value);
    // Stops here so that the drive does not get the same write a second time below.
    return;
  }
  if (board_.selected()) {
    board_.write(reg, value);
  } else if (drive_ != nullptr) {
    drive_->write8(reg, value);
  }
}

// The board drives no 16-bit data.
uint16_t QrxCard::read16(uint16_t port) {
  const uint8_t reg = reg_of(port);
  if (board_.selected()) return PortBus::kFloating16;
  return drive_ != nullptr ? drive_->read16(reg) : PortBus::kFloating16;
}

// Nothing decodes the port; if a BAR of this card holds it, decoding is off (a BAR in use decodes).
void QrxCard::undecoded(uint16_t port) {
  // A port below a BAR wraps round in holds(): 0xCFFF - 0xD000 gives 0xFFFF, which is not below 8,
  // so one comparison covers both ends.
  if (!holds(bar0_low_, bar0_high_, kTaskFilePorts, port) &&
      !holds(bar1_low_, bar1_high_, kBar1Ports, port)) {
    return;
  }
  monitor_.record(card_rule::kIoSpaceDisabled,
                  "port " + hex_word(port) + " while the command register holds " +
                      hex_word(command_) + ": the I/O space bit is clear");
}

bool QrxCard::read_config(uint16_t reg, uint16_t* value) {
  // A refused read leaves *value untouched.
  if (reg % 2 != 0 || reg >= kConfigBytes) return false;
  switch (reg) {
    case kRegVendor:
      *value = vendor_id_;
      break;
    case kRegDevice:
      *value = device_id_;
      break;
    case kRegCommand:
      *value = command_;
      break;
    case kRegBar0Low:
      *value = bar0_low_ | kBarIoSpace;
      break;
    case kRegBar0High:
      *value = bar0_high_;
      break;
    case kRegBar1Low:
      *value = bar1_low_ | kBarIoSpace;
      break;
    case kRegBar1High:
      *value = bar1_high_;
      break;
    default:
      *value = 0;
      break;
  }
  return true;
}

bool QrxCard::write_config(uint16_t reg, uint16_t value) {
  if (reg % 2 != 0 || reg >= kConfigBytes) return false;
  // Logged before the switch, so writes that change nothing are kept too, with the value as
  // written and not as masked.
  config_writes_.push_back(ConfigWrite{reg, value});
  switch (reg) {
    case kRegCommand:
      command_ = value & kCommandImplemented;
      break;
    case kRegBar0Low:
      // The fixed low bits give the block's size: after a write of 0xFFFF the register reads back
      // 0xFFF9, the I/O bit included, which means 8 ports.
      bar0_low_ = value & kBar0Writable;
      break;
    case kRegBar0High:
      bar0_high_ = value;
      break;
    case kRegBar1Low:
      bar1_low_ = value & kBar1Writable;
      break;
    case kRegBar1High:
      bar1_high_ = value;
      break;
    default:
      break;
  }
  return true;
}

}  // namespace sim
