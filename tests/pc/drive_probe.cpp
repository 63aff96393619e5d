#include "tests/pc/drive_probe.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "ata/ata_command.h"
#include "ata/ata_constants.h"
#include "ata/ata_pio.h"
#include "ata/ata_status.h"
#include "ata/ata_task_file.h"
#include "card/pci_setup.h"
#include "card/task_file.h"
#include "convert/convert_constants.h"
#include "convert/sector_words.h"
#include "platform/services.h"

namespace pc_probe {

namespace {

// Opcode that no ATA command set assigns.
constexpr uint8_t kUnknownCommand = 0x01;
constexpr uint8_t kLbaTopMask = 0x0F;
// Device 1 as the BIOS leaves the device register: the device bit set, CHS addressing.
constexpr uint8_t kDevice1Chs = 0xB0;

// IDENTIFY DEVICE words 60 and 61: the sectors reachable with 28-bit LBA.
constexpr int kLba28CapacityWord = 60;
constexpr int kModelFirstWord = 27, kModelWords = 20;
constexpr int kSerialFirstWord = 10, kSerialWords = 10;

// Raw polls after a command written straight to the task file, without a pause: enough to
// outlast a busy phase of an emulated drive on an idle host. QEMU's drive ends some busy phases
// (the next sector of a read) on a thread of its own, which a busy host can keep waiting much
// longer: after these polls the status is polled once a millisecond, up to kBusyLimitMs.
constexpr int kRawPolls = 20000;
constexpr int kBusyLimitMs = 10000;
constexpr uint16_t kRawSettleMs = 5;

char hex_digit(unsigned v) {
  return "0123456789ABCDEF"[v & 0xF];
}

std::string hex2(unsigned v) {
  return {hex_digit(v >> 4), hex_digit(v)};
}

// Passes every access on and keeps those that reached the drive: a board select frame (the
// device register written with the board's byte, up to the write that hands it back) is left
// out, since the same frames are the card timer's and come in their tens of thousands.
class RecordingPorts : public platform::PortIo {
 public:
  RecordingPorts(platform::PortIo& ports, uint16_t base) : ports_(ports), base_(base) {}

  uint8_t in8(uint16_t port) override {
    const uint8_t v = ports_.in8(port);
    if (port == base_ + task_file::kStatusCommand && !in_frame_) {
      // How many polls a busy phase lasts is a matter of timing, not of the drive's protocol:
      // the whole phase, with the accesses made during it, is noted as one "busy".
      const bool busy = (v & task_file::kBsy) != 0;
      if (busy && !busy_) seen_.push_back("busy");
      busy_ = busy;
    }
    if (!busy_) note('r', port, v);
    return v;
  }
  void out8(uint16_t port, uint8_t value) override {
    if (in_frame_ && port != base_ + task_file::kDevice) {
      ports_.out8(port, value);
      return;
    }
    if (port == base_ + task_file::kDevice && (value == task_file::kSelectBoard || in_frame_)) {
      in_frame_ = value == task_file::kSelectBoard;
      ports_.out8(port, value);
      return;
    }
    ports_.out8(port, value);
    busy_ = false;
    note('w', port, value);
  }
  uint16_t in16(uint16_t port) override {
    const uint16_t v = ports_.in16(port);
    if (!busy_) note('d', port, v);
    return v;
  }

  // The accesses since the last call, each "r7=50" (read of register 7), "w6=00" (write) or
  // "d0" (a data word); a run of the same access, or of the same group of up to
  // kLongestGroup accesses, is written once with its count: "r7=50*3", "(r7=58 d0)*255".
  std::string take() {
    std::string out;
    for (size_t i = 0; i < seen_.size();) {
      size_t best_group = 1, best_repeats = 1;
      for (size_t group = 1; group <= kLongestGroup; ++group) {
        const size_t repeats = repeats_at(i, group);
        if (repeats > 1 && repeats * group > best_repeats * best_group) {
          best_group = group;
          best_repeats = repeats;
        }
      }
      std::string text;
      for (size_t k = 0; k < best_group; ++k) text += (k ? " " : "") + seen_[i + k];
      if (best_repeats > 1) {
        if (best_group > 1) text = "(" + text + ")";
        text += "*" + std::to_string(best_repeats);
      }
      out += (out.empty() ? "" : " ") + text;
      i += best_group * best_repeats;
    }
    seen_.clear();
    return out;
  }

 private:
  static constexpr size_t kLongestGroup = 6;

  // How many times the `group` accesses from `i` on come in a row.
  size_t repeats_at(size_t i, size_t group) const {
    size_t repeats = 0;
    for (size_t at = i; at + group <= seen_.size(); at += group) {
      if (!std::equal(seen_.begin() + i, seen_.begin() + i + group, seen_.begin() + at)) break;
      ++repeats;
    }
    return repeats;
  }

  void note(char kind, uint16_t port, uint16_t value) {
    if (in_frame_ || port < base_ || port >= base_ + 8) return;
    std::string a{kind, hex_digit(port - base_)};
    if (kind != 'd') a += "=" + hex2(value);
    seen_.push_back(a);
  }

  platform::PortIo& ports_;
  uint16_t base_;
  bool in_frame_ = false;
  bool busy_ = false;
  std::vector<std::string> seen_;
};

// Answers every key wait with <ESC> and notes the message that the drive layer showed.
class AnsweringKeyboard : public platform::Keyboard {
 public:
  uint16_t get_key() override {
    std::string message =
        platform::screen().text(ata_screen::kMessageColumn, ata_screen::kMessageRow, 45);
    while (!message.empty() && message.back() == ' ') message.pop_back();
    while (!message.empty() && message.front() == ' ') message.erase(0, 1);
    prompts_.push_back(message);
    return key_code::kEsc;
  }
  std::string take() {
    std::string out;
    for (const std::string& p : prompts_) out += (out.empty() ? "" : ", ") + ("\"" + p + "\"");
    prompts_.clear();
    return out.empty() ? "none" : out;
  }

 private:
  std::vector<std::string> prompts_;
};

class NoProcess : public platform::Process {
 public:
  [[noreturn]] void exit(int status) override { std::exit(status); }
};

std::string ata_text(int first_word, int words) {
  std::string text(reinterpret_cast<const char*>(&sector_buffer[2 * first_word]), 2 * words);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// FNV-1a of the first `sectors` sectors of the buffer.
std::string buffer_digest(int sectors) {
  uint32_t h = 2166136261u;
  for (int i = 0; i < sectors * kSectorBytes; ++i) h = (h ^ sector_buffer[i]) * 16777619u;
  char out[9];
  std::snprintf(out, sizeof out, "%08X", h);
  return out;
}

class Probe {
 public:
  Probe(platform::PortIo& ports, uint16_t base) : ports_(ports, base), base_(base) {}

  RecordingPorts& ports() { return ports_; }
  AnsweringKeyboard& keyboard() { return keys_; }

  void step(const std::string& name) {
    report_ += "step " + name + "\n";
    ports_.take();
  }
  void field(const std::string& key, const std::string& value) {
    report_ += "  " + key + " " + value + "\n";
  }
  // What the drive layer did since the step began, and the code it returned.
  void program(DriveStatusCode code) {
    field("code", std::to_string(code));
    program();
  }
  // The same for a function without a result (ata_reset).
  void program() {
    field("accesses", ports_.take());
    field("prompts", keys_.take());
  }
  // The registers as they stand, read afresh after the step.
  void registers() {
    std::string regs;
    for (uint16_t reg = task_file::kErrorFeatures; reg <= task_file::kStatusCommand; ++reg) {
      regs += (regs.empty() ? "" : " ") + hex2(hw_in8(base_ + reg));
    }
    ports_.take();
    field("registers", regs);
  }
  // Writes a command's registers straight to the task file and polls the status, noting each
  // change of value; busy values are noted once however long they last.
  void raw_command(uint8_t count, uint32_t lba, uint8_t device, uint8_t command) {
    hw_out8(base_ + task_file::kSectorCount, count);
    hw_out8(base_ + task_file::kLbaLow, static_cast<uint8_t>(lba));
    hw_out8(base_ + task_file::kLbaMid, static_cast<uint8_t>(lba >> 8));
    hw_out8(base_ + task_file::kLbaHigh, static_cast<uint8_t>(lba >> 16));
    hw_out8(base_ + task_file::kDevice, device);
    hw_out8(base_ + task_file::kStatusCommand, command);
    // The polls begin a while after the write, as the program's do (a drive of the card's era
    // is busy for milliseconds, QEMU's for microseconds if at all): whether a poll falls into
    // the busy phase is a matter of timing, and the result is what follows it.
    hw_delay_ms(kRawSettleMs);
    ports_.take();
    std::string busy;
    const uint8_t s = poll_not_busy(&busy);
    ports_.take();
    field("status", hex2(s));
    // Whether the first poll still finds the command busy is a matter of timing.
    field("busy-seen", busy.empty() ? "none" : busy);
  }
  // The status once BSY is clear, or the last one at the limit; each busy value seen is noted
  // once in `busy`, when given.
  uint8_t poll_not_busy(std::string* busy = nullptr) {
    int waited_ms = 0;
    for (int poll = 1;; ++poll) {
      const uint8_t s = hw_in8(base_ + task_file::kStatusCommand);
      if ((s & task_file::kBsy) == 0) return s;
      if (busy != nullptr && busy->find(hex2(s)) == std::string::npos) {
        *busy += (busy->empty() ? "" : " ") + hex2(s);
      }
      if (poll < kRawPolls) continue;
      if (waited_ms == kBusyLimitMs) return s;
      hw_delay_ms(1);
      ++waited_ms;
    }
  }
  // Takes whatever data the drive offers (up to `sectors` sectors), waiting out the busy phase
  // between sectors, and says how many words came.
  void drain(int sectors) {
    int words = 0;
    while (words < sectors * kSectorWords) {
      const uint8_t s = poll_not_busy();
      if ((s & (task_file::kBsy | task_file::kDrq)) != task_file::kDrq) break;
      hw_in16(base_ + task_file::kData);
      ++words;
    }
    // And the busy phase after the last sector, before the next command.
    poll_not_busy();
    ports_.take();
    field("drained-words", std::to_string(words));
  }
  const std::string& report() const { return report_; }

 private:
  RecordingPorts ports_;
  AnsweringKeyboard keys_;
  uint16_t base_;
  std::string report_;
};

}  // namespace

std::string run_drive_probe(platform::PortIo& ports, platform::Clock& clock, uint16_t base) {
  Probe probe(ports, base);
  NoProcess process;
  platform::Backend b;
  b.ports = &probe.ports();
  b.clock = &clock;
  b.keyboard = &probe.keyboard();
  b.process = &process;
  platform::install_backend(b);
  task_file_ports.base_port = base;
  card_set_ports();

  // What the firmware left in the task file, device register included.
  probe.step("as-left");
  probe.registers();

  // The conversion's start: the task file handed to device 0, then the two resets.
  probe.step("select-drive");
  ata_select_drive();
  probe.registers();
  for (const char* name : {"reset-1", "reset-2"}) {
    probe.step(name);
    ata_reset();
    probe.program();
    probe.registers();
  }

  probe.step("identify");
  probe.program(ata_command(0, 0, 0, 0, 0, convert::kDeviceLba, ata_op::kIdentifyDevice));
  probe.step("identify-transfer");
  probe.program(ata_read_pio(1));
  probe.registers();
  probe.field("model", "\"" + ata_text(kModelFirstWord, kModelWords) + "\"");
  probe.field("serial", "\"" + ata_text(kSerialFirstWord, kSerialWords) + "\"");
  const uint32_t capacity =
      sector_word(kLba28CapacityWord) | uint32_t{sector_word(kLba28CapacityWord + 1)} << 16;
  probe.field("lba28-sectors", std::to_string(capacity));

  struct Read {
    const char* name;
    uint8_t count;
    uint32_t lba;
  };
  const Read reads[] = {
      {"read-1", 1, 1},
      {"read-3", 3, 2},
      {"read-last", 1, capacity - 1},
      {"read-past-end", 1, capacity},
      {"read-across-end", 2, capacity - 1},
  };
  // A drive that ended a command with an error keeps that status until it is given a new
  // command, which the drive layer's readiness check may refuse to write: a command written
  // straight to the task file brings it back, so that each step starts from a drive at rest.
  const auto recover = [&probe] {
    const uint8_t s = hw_in8(task_file_ports.status_port);
    if ((s & (task_file::kBsy | task_file::kDrq | task_file::kErr)) == 0) return;
    probe.step("recover");
    probe.raw_command(0, 0, convert::kDeviceLba, ata_op::kRecalibrate);
  };
  for (const Read& r : reads) {
    probe.step(r.name);
    const uint8_t device =
        static_cast<uint8_t>(convert::kDeviceLba | ((r.lba >> 24) & kLbaTopMask));
    probe.program(ata_command(0, r.count, static_cast<uint8_t>(r.lba),
                              static_cast<uint8_t>(r.lba >> 8), static_cast<uint8_t>(r.lba >> 16),
                              device, ata_op::kReadSectors));
    probe.step(std::string(r.name) + "-transfer");
    // A transfer that moves nothing leaves the buffer as it was: make that visible.
    std::fill(std::begin(sector_buffer), std::end(sector_buffer), uint8_t{0});
    probe.program(ata_read_pio(r.count));
    probe.registers();
    probe.field("digest", buffer_digest(r.count));
    recover();
  }

  probe.step("unknown-command");
  probe.program(ata_command(0, 0, 0, 0, 0, convert::kDeviceLba, kUnknownCommand));
  probe.registers();
  recover();

  // The same commands written straight to the task file, the status polled without any wait.
  probe.step("raw-recalibrate");
  probe.raw_command(0, 0, convert::kDeviceLba, ata_op::kRecalibrate);
  probe.step("raw-identify");
  probe.raw_command(0, 0, convert::kDeviceLba, ata_op::kIdentifyDevice);
  probe.drain(1);
  probe.step("raw-read-2");
  probe.raw_command(2, 1, convert::kDeviceLba, ata_op::kReadSectors);
  probe.drain(2);
  probe.registers();
  probe.step("raw-read-past-end");
  probe.raw_command(1, capacity, convert::kDeviceLba | ((capacity >> 24) & kLbaTopMask),
                    ata_op::kReadSectors);
  probe.registers();

  // Device 1, which is absent, and the board's select byte without a board.
  for (uint8_t device : {kDevice1Chs, task_file::kSelectBoard}) {
    probe.step("device-" + hex2(device));
    hw_out8(task_file_ports.device_port, device);
    probe.registers();
  }
  probe.step("device-back");
  hw_out8(task_file_ports.device_port, task_file::kSelectDrive);
  probe.registers();
  return probe.report();
}

}  // namespace pc_probe
