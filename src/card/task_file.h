// The card's task file: eight registers at base_port + offset, shared by the ATA drive (device 0)
// and the controller board (device 1, while the device register holds 0x10). Each register stands
// at the left with its bits and values indented under it, for the drive and for the board.
#pragma once

#include <cstdint>

#include "card/card_state.h"

// TaskFilePorts and task_file_ports itself are the card layer's state (card_state.h).

namespace task_file {

// clang-format off
constexpr uint16_t kData            = 0;     // data, 16 bits (read)
constexpr uint16_t kErrorFeatures   = 1;     // error (read) / features (write)
constexpr uint8_t    kErrBbk        = 0x80;  //   bad block
constexpr uint8_t    kErrUnc        = 0x40;  //   uncorrectable data
constexpr uint8_t    kErrIdnf       = 0x10;  //   sector ID not found
constexpr uint8_t    kErrAbrt       = 0x04;  //   command aborted
constexpr uint8_t    kErrTk0nf      = 0x02;  //   track 0 not found
constexpr uint8_t    kErrAmnf       = 0x01;  //   address mark not found
constexpr uint16_t kSectorCount     = 2;
constexpr uint16_t kLbaLow          = 3;     // drive: LBA low (sector number)
constexpr uint16_t   kControl       = 3;     //   board: control byte (write); count bits 3..0 (read)
constexpr uint8_t      kAck         = 0x01;  //     board: the link's acknowledge bit (read)
constexpr uint16_t kLbaMid          = 4;     // drive: LBA mid (cylinder low)
constexpr uint16_t   kLineInit      = 4;     //   board: written once by the line initialisation
constexpr uint16_t kLbaHigh         = 5;     // drive: LBA high (cylinder high)
constexpr uint16_t kDevice          = 6;     // device/head: who answers the task file
constexpr uint8_t    kSelectBoard   = 0x10;  //   the device bit alone: the controller board
constexpr uint8_t    kSelectDrive   = 0x00;  //   device 0: the drive
constexpr uint16_t kStatusCommand   = 7;     // drive: status (read) / command (write)
constexpr uint8_t    kBsy           = 0x80;  //   busy
constexpr uint8_t    kDrdy          = 0x40;  //   drive ready
constexpr uint8_t    kDf            = 0x20;  //   drive write fault
constexpr uint8_t    kDsc           = 0x10;  //   seek complete
constexpr uint8_t    kDrq           = 0x08;  //   data request
constexpr uint8_t    kCorr          = 0x04;  //   corrected data
constexpr uint8_t    kIdx           = 0x02;  //   index
constexpr uint8_t    kErr           = 0x01;  //   error: the error register tells which
constexpr uint16_t   kLink          = 7;     //   board: link bits (write); reply and status (read)
constexpr uint8_t      kLinkData    = 0x01;  //     the data bit
constexpr uint8_t      kLinkClock   = 0x02;  //     the clock bit
constexpr uint8_t      kLinkAlways  = 0x04;  //     always set
// clang-format on

// The board's count, read while it is selected: which register holds which of its bits.
constexpr uint16_t kCountBits3to0 = kLbaLow;  // in bits 7..4
constexpr uint16_t kCountBits11to4 = kDevice;
constexpr uint16_t kCountBits19to12 = kLbaHigh;
constexpr uint16_t kCountBits27to20 = kLbaMid;

}  // namespace task_file

// base_port + reg: how the card layer and the drive's command writes address a register, valid
// from the first card_configure on.
inline uint16_t card_port(uint16_t reg) {
  return static_cast<uint16_t>(task_file_ports.base_port + reg);
}

// The register's own port field, valid once card_set_ports has run: every read of the drive
// layer and of the card timer. After card_set_ports it is the same port as card_port(reg).
inline uint16_t task_file_port(uint16_t reg) {
  static constexpr uint16_t TaskFilePorts::*kFields[] = {
      &TaskFilePorts::base_port,    &TaskFilePorts::error_port,   &TaskFilePorts::sector_count_port,
      &TaskFilePorts::lba_low_port, &TaskFilePorts::lba_mid_port, &TaskFilePorts::lba_high_port,
      &TaskFilePorts::device_port,  &TaskFilePorts::status_port,
  };
  return task_file_ports.*kFields[reg];
}
