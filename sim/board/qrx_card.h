// The QRX card as the simulated machine sees it: a PCI function with a command register and two
// I/O BARs, whose task file decodes at the address that BAR0 holds while the command register's
// I/O space bit is set, with the controller board answering while the device register holds 0x10
// and the ATA drive (if any) behind it otherwise. An access to a port that a BAR holds while I/O
// decoding is off is recorded in the card's protocol monitor.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/drive/ata_drive.h"
#include "sim/board/board.h"
#include "sim/core/pci_bus.h"
#include "sim/core/port_bus.h"
#include "sim/core/protocol_monitor.h"
#include "sim/task_registers.h"
#include "sim/core/virtual_clock.h"

namespace sim {

struct CardOptions {
  uint16_t vendor_id = 0x8086;
  uint16_t device_id = 0x0003;
  // Whether the PC's BIOS set the card up at power-on, as a PC BIOS does every PCI function when
  // no Plug and Play operating system is to: its BARs assigned and I/O decoding on. Without it
  // the card is as PCI's reset leaves it: no addresses, the command register 0.
  bool bios_assigned = true;
  // Where the BIOS put card 0's BARs (without the I/O space bit); each further card sits
  // `bios_stride` higher.
  uint16_t bios_bar0 = 0xD000;
  uint16_t bios_bar1 = 0xD080;
  uint16_t bios_stride = 0x0100;
};

class QrxCard : public PortDevice, public PciFunction {
 public:
  // Configuration registers the card has.
  static constexpr uint16_t kRegVendor = 0x00;
  static constexpr uint16_t kRegDevice = 0x02;
  static constexpr uint16_t kRegCommand = 0x04;
  static constexpr uint16_t kRegBar0Low = 0x10;
  static constexpr uint16_t kRegBar0High = 0x12;
  static constexpr uint16_t kRegBar1Low = 0x14;
  static constexpr uint16_t kRegBar1High = 0x16;
  static constexpr uint16_t kConfigBytes = 0x40;

  // Of the command register the card has only the I/O space bit: it has no memory BAR, does not
  // master the bus and drives no SERR#; the other bits read 0.
  static constexpr uint16_t kCommandIoEnable = 0x0001;
  static constexpr uint16_t kCommandImplemented = kCommandIoEnable;
  static constexpr uint16_t kBarIoSpace = 0x0001;    // read back in bit 0 of an I/O BAR
  static constexpr uint16_t kBar0Writable = 0xFFF8;  // an 8-port block: the task file
  static constexpr uint16_t kBar1Writable = 0xFFFC;  // a 4-port block that holds nothing here
  static constexpr uint16_t kTaskFilePorts = 8;
  static constexpr uint16_t kBar1Ports = 4;

  // `index` is the card's place on the bus (0 to 3); `drive` may be null (no drive attached).
  QrxCard(VirtualClock& clock, int index, const CardOptions& card, const BoardOptions& board,
          AtaDrive* drive);

  // The task file: the board while it is selected, the drive otherwise. Without a drive, reads
  // give the floating bus and writes are lost.
  PortWindow window() const override;
  uint8_t read8(uint16_t port) override;
  void write8(uint16_t port, uint8_t value) override;
  uint16_t read16(uint16_t port) override;
  void undecoded(uint16_t port) override;

  uint16_t vendor_id() const override { return vendor_id_; }
  uint16_t device_id() const override { return device_id_; }
  // Even registers below 0x40; the ones the card does not implement read 0 and ignore writes.
  bool read_config(uint16_t reg, uint16_t* value) override;
  bool write_config(uint16_t reg, uint16_t value) override;

  // Every configuration write the card took, in order.
  struct ConfigWrite {
    uint16_t reg;
    uint16_t value;
    bool operator==(const ConfigWrite&) const = default;
  };
  const std::vector<ConfigWrite>& config_writes() const { return config_writes_; }

  ControllerBoard& board() { return board_; }
  const ControllerBoard& board() const { return board_; }
  // What the card refused as a PCI function.
  const ProtocolMonitor& monitor() const { return monitor_; }
  uint16_t task_file_base() const { return bar0_low_ & kBar0Writable; }
  uint16_t command() const { return command_; }

 private:
  uint8_t reg_of(uint16_t port) const { return static_cast<uint8_t>(port - task_file_base()); }
  // Whether `port` lies in the block of `count` ports that a BAR of `low` and `high` words holds;
  // a BAR of 0 holds none.
  static bool holds(uint16_t low, uint16_t high, uint16_t count, uint16_t port) {
    return high == 0 && low != 0 && static_cast<uint16_t>(port - low) < count;
  }

  ProtocolMonitor monitor_;
  ControllerBoard board_;
  AtaDrive* drive_;
  uint16_t vendor_id_;
  uint16_t device_id_;
  uint16_t command_;
  uint16_t bar0_low_;
  uint16_t bar0_high_ = 0;
  uint16_t bar1_low_;
  uint16_t bar1_high_ = 0;
  std::vector<ConfigWrite> config_writes_;
};

}  // namespace sim
