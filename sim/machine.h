// The whole simulated machine: port bus, PCI bus with 0 to 4 QRX cards, the controller board on
// each card, the ATA drive behind card 0, the clock, the keyboard, the screen's display and the
// disk. One Machine per run; it installs itself as the program's backend.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "sim/drive/ata_drive.h"
#include "sim/core/halt.h"
#include "sim/core/keyboard.h"
#include "sim/core/pci_bus.h"
#include "sim/core/port_bus.h"
#include "sim/core/protocol_monitor.h"
#include "sim/board/qrx_card.h"
#include "sim/core/sim_files.h"
#include "sim/core/virtual_clock.h"

namespace sim {

struct MachineOptions {
  int cards = 1;  // 0 to 4
  CardOptions card;
  BoardOptions board;
  DriveOptions drive;
  DiskOptions disk;
  std::string c_drive_dir;  // the host directory that stands for C:\ ; empty: none
  bool realtime = false;
  // The calendar's date, its time of day or both as in `calendar`; what is not fixed follows
  // the host's clock.
  bool fixed_date = false;
  bool fixed_time = false;
  platform::CalendarTime calendar;
  bool trace_ports = false;
};

struct RunResult {
  bool ended = false;  // the process ended (sys_exit, or the machine stopped it)
  int status = 0;      // its exit status, when it ended
  std::string reason;  // why the machine stopped it; empty when the program ended itself
};

class Machine {
 public:
  static constexpr int kMaxCards = 4;

  explicit Machine(const MachineOptions& options);
  // The devices point at the machine's clock and bus: it stays where it was made.
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // Installs this machine as the backend (a fresh program state) and runs `program` on it until
  // it returns or ends.
  RunResult run(const std::function<void()>& program);
  // Runs `program` on this machine as it is installed, keeping the program state that a test has
  // set up (install() first).
  RunResult run_installed(const std::function<void()>& program);
  // Installs this machine as the backend without running anything (for tests that call the
  // program's procedures one by one; a Halt then reaches the test).
  void install();

  // Where the screen goes; headless when never set. Not owned.
  void set_display(platform::Display* display) { display_ = display; }
  // Where keys come from; the script when never set. Not owned.
  void set_keyboard(platform::Keyboard* keyboard) { keyboard_ = keyboard; }

  // What the devices refused during the run: every device's first violations merged in time
  // order, and how many there were in all.
  std::vector<Violation> violations() const { return merged_violations(monitors_); }
  uint64_t violation_count() const { return sim::violation_count(monitors_); }
  // What showed that the program's configuration names another board than the simulated one.
  std::vector<Violation> configuration_mismatches() const {
    return merged_violations(mismatch_monitors_);
  }

  VirtualClock clock;
  PortBus bus{clock};
  PciBus pci;
  ScriptedKeyboard keys;
  AtaDrive drive;
  std::vector<std::unique_ptr<QrxCard>> cards;
  SimFileSystem files;

 private:
  class Exit : public platform::Process {
   public:
    [[noreturn]] void exit(int status) override;
  };
  class Headless : public platform::Display {
   public:
    void update(const platform::Screen&, bool) override {}
    void finish(const platform::Screen&) override {}
  };

  std::vector<const ProtocolMonitor*> monitors_;  // one for each device that checks the host
  std::vector<const ProtocolMonitor*> mismatch_monitors_;  // each board's mismatches
  std::string c_drive_dir_;
  Exit exit_;
  Headless headless_;
  platform::Display* display_ = &headless_;
  platform::Keyboard* keyboard_ = &keys;
};

}  // namespace sim
