// The backend behind the services: one small interface per concern, chosen once at start-up.
// A new backend (the simulated machine, a real PC) implements these and installs them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/screen.h"

// PCI return codes: 0 is success; anything else is a failure code.
namespace pci_code {
constexpr uint8_t kSuccess = 0x00;
constexpr uint8_t kDeviceNotFound = 0x86;
constexpr uint8_t kBadRegister = 0x87;
}  // namespace pci_code

namespace platform {

class PortIo {
 public:
  virtual ~PortIo() = default;
  virtual uint8_t in8(uint16_t port) = 0;
  virtual void out8(uint16_t port, uint8_t value) = 0;
  virtual uint16_t in16(uint16_t port) = 0;
};

// Where a PCI function sits; found again from (device ID, vendor ID, index) at every call.
struct PciAddress {
  uint8_t bus = 0;
  uint8_t devfn = 0;  // device << 3 | function
};

class PciBios {
 public:
  virtual ~PciBios() = default;
  // Return codes as in pci_code.
  virtual uint8_t find_device(uint16_t device_id, uint16_t vendor_id, uint16_t index,
                              PciAddress* found) = 0;
  virtual uint8_t read_config_word(PciAddress where, uint16_t reg, uint16_t* value) = 0;
  virtual uint8_t write_config_word(PciAddress where, uint16_t reg, uint16_t value) = 0;
};

struct CalendarTime {
  uint16_t year = 2000;
  uint8_t month = 1;  // 1..12
  uint8_t day = 1;    // 1..31
  uint8_t hour = 0;
  uint8_t minute = 0;
  uint8_t second = 0;
  uint8_t hundredths = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual void delay_ms(uint16_t ms) = 0;  // never shorter than asked
  virtual CalendarTime now() = 0;
};

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // Blocks for one key: 0..255; an extended key gives 0 now and its scan code at the next call.
  virtual uint16_t get_key() = 0;
};

// Shows the screen model somewhere (a terminal, nowhere). `waiting_for_key` is true right before
// the program reads a key, when the screen must be up to date.
class Display {
 public:
  virtual ~Display() = default;
  virtual void update(const Screen& screen, bool waiting_for_key) = 0;
  // The process ends: leave the final screen readable.
  virtual void finish(const Screen& screen) = 0;
};

// Host file access below the DOS path mapping. Descriptors are the host's.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual int open_read(const std::string& host_path) = 0;  // -1 on failure
  virtual int create(const std::string& host_path) = 0;     // truncates; -1 on failure
  virtual long read(int fd, void* buffer, size_t count) = 0;
  virtual long write(int fd, const void* buffer, size_t count) = 0;  // bytes written or -1
  virtual int close(int fd) = 0;
  virtual int remove(const std::string& host_path) = 0;
  // Makes what was written to `fd` durable; 0 or -1.
  virtual int sync(int fd) = 0;
  // Puts the file `from` in the place of the entry `to` (in the same directory) in one step, and
  // makes that durable; 0 or -1.
  virtual int rename(const std::string& from, const std::string& to) = 0;
};

class Process {
 public:
  virtual ~Process() = default;
  [[noreturn]] virtual void exit(int status) = 0;
};

struct Backend {
  PortIo* ports = nullptr;
  PciBios* pci = nullptr;
  Clock* clock = nullptr;
  Keyboard* keyboard = nullptr;
  Display* display = nullptr;
  FileSystem* files = nullptr;
  Process* process = nullptr;
  // The host directory that stands for "C:\"; empty for none. Owned by whoever installs the
  // backend, and kept while it is installed.
  const char* c_drive_dir = "";
};

// Installs the backend and starts a fresh process state: blank screen, no open files.
void install_backend(const Backend& backend);
const Backend& backend();

// The console's screen model, for renderers and tests.
Screen& screen();

}  // namespace platform
