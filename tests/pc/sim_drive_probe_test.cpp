// The simulated drive held against QEMU's: the drive probe's steps run on the simulator with the
// same drive (image, model, serial) and QEMU's timings (the ata-fast personality), and every
// result is compared with what QEMU's IDE drive gave (expected/qemu-drive-probe.txt, recorded by
// ./build.sh test-pc). The results where the two differ are listed in expected/sim-vs-qemu.txt, and
// docs/qemu-vs-sim.md says for each which behaviour the simulator follows and why: a change to the
// simulated drive that mends a difference, or makes a new one, fails here until the list and the
// table say so. This run's report and list stay beside the test:
// build/<preset>/tests/pc/sim-drive-probe.txt and sim-vs-qemu.txt.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "sim/drive/ata_drive.h"
#include "sim/personalities.h"
#include "sim/core/port_bus.h"
#include "sim/core/virtual_clock.h"
#include "tests/pc/drive_probe.h"
#include "tests/pc/pc_drive.h"

namespace {

constexpr uint16_t kBase = 0x01F0;
constexpr int kRecords = 300;  // PC_RECORDS of tests/pc/pc_settings.sh

constexpr uint8_t kDeviceReg = 6;
constexpr uint8_t kSelectBoard = 0x10;

// The drive alone on the bus at the task file's ports, with no card and no board. The bytes that
// the card timer writes while the board's select byte stands in the device register go nowhere,
// as on the card they are the board's: the drive would take them for a host that writes its task
// file during a command. Every read reaches the drive, as on QEMU's PC.
class BareTaskFile : public sim::PortDevice {
 public:
  explicit BareTaskFile(sim::AtaDrive& drive) : drive_(drive) {}
  sim::PortWindow window() const override { return sim::PortWindow{kBase, 8}; }
  uint8_t read8(uint16_t port) override { return drive_.read8(reg(port)); }
  void write8(uint16_t port, uint8_t value) override {
    if (reg(port) == kDeviceReg) {
      board_frame_ = value == kSelectBoard;
    } else if (board_frame_) {
      return;
    }
    drive_.write8(reg(port), value);
  }
  uint16_t read16(uint16_t port) override { return drive_.read16(reg(port)); }

 private:
  static uint8_t reg(uint16_t port) { return static_cast<uint8_t>(port - kBase); }
  sim::AtaDrive& drive_;
  bool board_frame_ = false;
};

std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

using Results = std::map<std::string, std::string>;

// The report's results, "STEP KEY" to value, without the access traces and the busy phases seen
// (a matter of timing). A step name that comes again is numbered: "recover#2".
Results results(const std::string& report) {
  Results out;
  std::map<std::string, int> seen;
  std::istringstream in(report);
  std::string line, step;
  while (std::getline(in, line)) {
    if (line.rfind("step ", 0) == 0) {
      step = line.substr(5);
      if (const int n = ++seen[step]; n > 1) step += "#" + std::to_string(n);
    } else if (line.rfind("  accesses ", 0) != 0 && line.rfind("  busy-seen ", 0) != 0) {
      const size_t space = line.find(' ', 2);
      out[step + " " + line.substr(2, space - 2)] = line.substr(space + 1);
    }
  }
  return out;
}

// One line per result that is not the same on both: "STEP KEY: qemu VALUE | sim VALUE".
std::string differences(const Results& qemu, const Results& sim) {
  const auto value = [](const Results& side, const std::string& key) {
    const auto it = side.find(key);
    return it == side.end() ? std::string("(no such step)") : it->second;
  };
  std::map<std::string, std::string> lines;
  for (const Results* side : {&qemu, &sim}) {
    for (const auto& [key, ignored] : *side) {
      if (value(qemu, key) != value(sim, key)) {
        lines[key] = key + ": qemu " + value(qemu, key) + " | sim " + value(sim, key) + "\n";
      }
    }
  }
  std::string out;
  for (const auto& [key, line] : lines) out += line;
  return out;
}

TEST(SimDriveAgainstQemu, ProbeResultsDifferOnlyWhereListed) {
  sim::VirtualClock clock;
  sim::PortBus bus(clock);
  sim::MachineOptions machine;
  sim::find_personality("ata-fast")->apply(machine);
  sim::DriveOptions& options = machine.drive;
  options.model = pc_drive::kModel;
  options.serial = pc_drive::kSerial;
  options.image = pc_drive::log_image(kRecords);
  sim::AtaDrive drive(clock, options);
  BareTaskFile task_file(drive);
  bus.attach(&task_file);

  const std::string report = pc_probe::run_drive_probe(bus, clock, kBase);
  std::ofstream("sim-drive-probe.txt") << report;
  // The probe's own traffic keeps the drive's rules, or its results would say little.
  EXPECT_EQ(drive.monitor().count(), 0u)
      << sim::violation_summary(drive.monitor().count(), drive.monitor().violations());
  const char* source = std::getenv("QRX_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  const std::string expected = std::string(source) + "/tests/pc/expected/";
  const std::string qemu = slurp(expected + "qemu-drive-probe.txt");
  ASSERT_FALSE(qemu.empty());
  const std::string found = differences(results(qemu), results(report));
  std::ofstream("sim-vs-qemu.txt") << found;
  EXPECT_EQ(found, slurp(expected + "sim-vs-qemu.txt"))
      << "this run's list: build/<preset>/tests/pc/sim-vs-qemu.txt";
}

}  // namespace
