/*
 * Answers the PCI BIOS calls through libpci. open() starts the library, scans the bus and copies
 * the identity of each domain 0 function into functions_, sorted; until it has run, the other
 * calls find no device. find_device() works from that copied list alone, while the word calls look
 * up libpci's own record by address and go to the device itself. Fatal errors of libpci reach the
 * handler given to open() through a hook; its warnings are dropped.
 */
#include "host/libpci_bios.h"

extern "C" {
#include <pci/pci.h>
}

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "host/host_constants.h"
#include "platform/backend.h"

namespace host {

namespace {

constexpr int kBiosDomain = 0;
constexpr size_t kMessageBytes = 256;

// Kept at file scope because libpci's error hook has no argument that could carry it; open() sets
// it before the first libpci call.
LibpciBios::FatalHandler fatal_handler = nullptr;

std::string format_message(const char* format, va_list args) {
  char text[kMessageBytes];
  // Longer messages are cut to 255 characters and the terminator.
  std::vsnprintf(text, sizeof text, format, args);
  return text;
}

// libpci declares its error hook with the GNU attribute, which clang counts as part of the type.
__attribute__((noreturn)) void on_libpci_error(char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string message = format_message(format, args);
  va_end(args);
  // With no handler set, or one that returns, control reaches the abort below.
  if (fatal_handler != nullptr) fatal_handler(message);
  std::abort();  // libpci's error calls do not return to it
}

// A configuration access that fails returns a code, not a message on the screen.
void on_libpci_warning(char*, ...) {}

// The last valid offset is 254: it is even and not above 256 - 2. 255 is odd, and 256 lies past
// the space.
bool register_is_valid(uint16_t reg) {
  return reg % pci_config::kWordBytes == 0 &&
         reg <= pci_config::kSpaceBytes - pci_config::kWordBytes;
}

}  // namespace

LibpciBios::~LibpciBios() {
  if (access_ != nullptr) pci_cleanup(access_);
}

void LibpciBios::open(FatalHandler fatal) {
  fatal_handler = fatal;
  access_ = pci_alloc();
  // Both hooks must be in place before pci_init, which reports a failure to open through them.
  access_->error = on_libpci_error;
  access_->warning = on_libpci_warning;
  pci_init(access_);
  pci_scan_bus(access_);
  for (pci_dev* d = access_->devices; d != nullptr; d = d->next) {
    if (d->domain != kBiosDomain) continue;
    pci_fill_info(d, PCI_FILL_IDENT);
    functions_.push_back(PciFunction{d->bus, d->dev, d->func, d->vendor_id, d->device_id});
  }
  sort_in_bios_order(functions_);
}

uint8_t LibpciBios::find_device(uint16_t device_id, uint16_t vendor_id, uint16_t index,
                                platform::PciAddress* found) {
  return find_instance(functions_, device_id, vendor_id, index, found);
}

// A devfn of 0x1A splits into device 3 (0x1A >> 3) and function 2 (0x1A & 7). The record returned
// belongs to access_ and must not be freed by the caller.
pci_dev* LibpciBios::device_at(platform::PciAddress where) const {
  if (access_ == nullptr) return nullptr;
  const int dev = where.devfn >> pci_devfn::kFunctionBits;
  const int func = where.devfn & pci_devfn::kFunctionMask;
  for (pci_dev* d = access_->devices; d != nullptr; d = d->next) {
    if (d->domain == kBiosDomain && d->bus == where.bus && d->dev == dev && d->func == func) {
      return d;
    }
  }
  return nullptr;
}

uint8_t LibpciBios::read_config_word(platform::PciAddress where, uint16_t reg, uint16_t* value) {
  pci_dev* d = device_at(where);
  if (d == nullptr) return pci_code::kDeviceNotFound;
  if (!register_is_valid(reg)) return pci_code::kBadRegister;
  // Configuration space is little-endian whatever the processor.
  u8 bytes[pci_config::kWordBytes];
  if (pci_read_block(d, reg, bytes, sizeof bytes) == 0) return host_pci_code::kAccessFailed;
  *value = static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
  return pci_code::kSuccess;
}

uint8_t LibpciBios::write_config_word(platform::PciAddress where, uint16_t reg, uint16_t value) {
  pci_dev* d = device_at(where);
  if (d == nullptr) return pci_code::kDeviceNotFound;
  if (!register_is_valid(reg)) return pci_code::kBadRegister;
  // Low byte first: 0x1234 goes out as 0x34, 0x12.
  u8 bytes[pci_config::kWordBytes] = {static_cast<u8>(value & 0xFF), static_cast<u8>(value >> 8)};
  if (pci_write_block(d, reg, bytes, sizeof bytes) == 0) return host_pci_code::kAccessFailed;
  return pci_code::kSuccess;
}

}  // namespace host
