// The values this host adds to the services: its start-up exit statuses, its own PCI failure code
// and the kernel's port-permission geometry.
#pragma once

#include <cstdint>

namespace host {

// Exit statuses of qrxlog when the PC cannot run it; each comes with one line on standard error,
// before the screen is touched.
namespace exit_status {
constexpr int kNoPortAccess = 4;      // the kernel gives no I/O port access
constexpr int kNoPciAccess = 5;       // the PCI configuration space cannot be reached
constexpr int kNoTerminal = 6;        // no terminal of at least 80 x 25
constexpr int kPortsNotTheCards = 7;  // the configured ports belong to a kernel driver
}  // namespace exit_status

// Where the kernel lists the I/O port ranges it has handed out.
constexpr const char* kIoportsPath = "/proc/ioports";

// PCI return codes of this host beyond those of the services (pci_code in services.h).
namespace host_pci_code {
constexpr uint8_t kAccessFailed = 0x88;  // the kernel refused or failed the configuration access
}

// PCI configuration space as the BIOS word calls reach it: 256 bytes, words at even offsets.
// The device/function byte of a PCI address: device << 3 | function.
namespace pci_devfn {
constexpr int kFunctionBits = 3;
constexpr uint8_t kFunctionMask = 0x07;
}  // namespace pci_devfn

namespace pci_config {
constexpr uint16_t kSpaceBytes = 256;
constexpr uint16_t kWordBytes = 2;
constexpr uint16_t kVendorId = 0x00;
constexpr uint16_t kDeviceId = 0x02;
}  // namespace pci_config

namespace port_permission {
// Ports are opened to the process in blocks of this many, each on its first touch.
constexpr unsigned kBlockPorts = 8;
constexpr unsigned kPortCount = 0x10000;
// Kernels before 2.6.8 accept ioperm only below this port; above it only iopl reaches a port.
constexpr unsigned kLegacyIopermLimit = 0x400;
// iopl level that lets the process use every port.
constexpr int kIoplAllPorts = 3;
// The start-up check asks for this block (the POST diagnostic ports, never accessed) and gives
// it back at once.
constexpr uint16_t kProbePort = 0x80;
}  // namespace port_permission

}  // namespace host
