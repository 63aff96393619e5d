// The drive that the QEMU PC puts behind the task file, and the same drive for the simulator:
// one log image, one model and serial, one place in the port space.
#pragma once

#include <cstdint>
#include <vector>

namespace pc_drive {

// Model and serial set on QEMU's ide-hd device and given to the simulated drive.
constexpr const char kModel[] = "QRX QEMU LOG DRIVE";
constexpr const char kSerial[] = "QEMU-LOG-0001";

// QEMU's isa-ide channel at the card's default BAR_0.
constexpr uint16_t kTaskFileBase = 0x01E8;

// The error log: `records` records with repeated keys, keys holding 0xFF bytes (all four of them
// once) and LBAs from 0 to 2^48 - 1, many above 2^32; the header marks every step as passed.
std::vector<uint8_t> log_image(int records);

}  // namespace pc_drive
