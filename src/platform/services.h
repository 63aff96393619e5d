// The machine services that the program's own code calls: ports, PCI BIOS, delay, console,
// keyboard, files, clock and process end. Each forwards to the backend installed at start-up
// (see backend.h). Every integer argument is a 16-bit value, as on the card's original PC.
#pragma once

#include <cstdint>

#include "platform/process_state.h"

// ---- Ports, delay, PCI ------------------------------------------------------------------------

uint8_t hw_in8(uint16_t port);
void hw_out8(uint16_t port, uint8_t value);
uint16_t hw_in16(uint16_t port);

// Returns after no less than `ms` milliseconds; the count is unsigned (41,000 ms is 41 s).
void hw_delay_ms(uint16_t ms);

// The word read by the last hw_pci_read_config_word; meaningful only after a call that returned 0
// (pci_code, backend.h).
inline uint16_t& pci_last_word = platform::process_state.pci_last_word;

// A device is the triple (device ID, vendor ID, index); the index counts over the devices that
// carry both IDs, in enumeration order. The device ID comes first.
uint8_t hw_pci_find_device(uint16_t device_id, uint16_t vendor_id, uint16_t index);
uint8_t hw_pci_read_config_word(uint16_t device_id, uint16_t vendor_id, uint16_t index,
                                uint16_t reg);
uint8_t hw_pci_write_config_word(uint16_t device_id, uint16_t vendor_id, uint16_t index,
                                 uint16_t reg, uint16_t value);

// ---- Console and keyboard ---------------------------------------------------------------------

// Positions are (column, row), 1-based, on the 80 x 25 screen.
void con_clear();
void con_goto(uint16_t column, uint16_t row);  // outside 1..80 x 1..25: ignored
// Conversions: %s %d %5d %2d %02d %5u %1X %2X %4X %02X, each integer taken as 16 bits.
int con_print(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Waits for one key, without echo: its code 0..255; an extended key gives 0, then its scan code.
// Ctrl+C ends the run instead (platform/interrupt.h).
uint16_t con_get_key();

namespace key_code {
constexpr uint16_t kCtrlC = 3;  // ends the run (see platform/interrupt.h)
constexpr uint16_t kEsc = 27;
constexpr uint16_t kExtended = 0;  // an extended key: its scan code follows
}  // namespace key_code

// Reads keys until <ESC>; every other key is ignored, and so is the scan code of an extended key
// (Alt+] sends 0, then 27, and is no <ESC>).
void con_wait_for_esc();

// ---- Files ------------------------------------------------------------------------------------

// Paths are DOS paths relative to the current directory ("defects\defect.bin", "C:\X").
// Every operation that can fail returns a negative value on failure.
constexpr uint16_t kFileModeNormal = 0x8000;

int16_t file_open_read(const char* path);
int16_t file_read(int16_t handle, void* buffer, uint16_t count);
int16_t file_create(const char* path, uint16_t mode);
// Fails (negative) unless every byte was written: a full disk is a failure, not a short count.
int16_t file_write(int16_t handle, const void* buffer, uint16_t count);
int16_t file_close(int16_t handle);
int16_t file_delete(const char* path);

// Text streams store every line feed as CR LF and are buffered until text_close at the latest.
struct TextStream;
TextStream* text_open(const char* path, const char* mode);  // mode "w"; nullptr when it fails
// Negative once any write to the stream has failed.
int text_print(TextStream* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Flushes and closes; negative when the stream lost data or the close failed.
int text_close(TextStream* stream);

// ---- Clock and process ------------------------------------------------------------------------

struct DosDate {
  uint16_t year;  // four digits
  uint8_t day;
  uint8_t month;
};

struct DosTime {
  uint8_t minute;
  uint8_t hour;  // 0..23
  uint8_t hundredths;
  uint8_t second;
};

void sys_get_date(DosDate* date);
void sys_get_time(DosTime* time);
// Flushes and closes every file and stream still open, then ends the process with the low 8 bits
// of `status`.
[[noreturn]] void sys_exit(uint16_t status);
