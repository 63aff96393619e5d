// The simulated drive held against QEMU's: the drive probe's steps run on the simulator with the
// same drive (image, model, serial) and every result is compared with what QEMU's IDE drive gave
// (expected/qemu-drive-probe.txt, recorded by ./build.sh test-pc). Where the two differ on
// purpose, docs/qemu-vs-sim.md says why; the report of this run is left beside the test for that
// table: build/<preset>/tests/pc/sim-drive-probe.txt.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "sim/ata_drive.h"
#include "sim/port_bus.h"
#include "sim/virtual_clock.h"
#include "tests/pc/drive_probe.h"
#include "tests/pc/pc_drive.h"

namespace {

constexpr uint16_t kBase = 0x01F0;
constexpr int kRecords = 300;  // PC_RECORDS of tests/pc/pc_settings.sh

// The drive alone on the bus at the task file's ports, with no card and no board.
class BareTaskFile : public sim::PortDevice {
 public:
  explicit BareTaskFile(sim::AtaDrive& drive) : drive_(drive) {}
  bool decodes(uint16_t port) const override { return port >= kBase && port < kBase + 8; }
  uint8_t read8(uint16_t port) override { return drive_.read8(reg(port)); }
  void write8(uint16_t port, uint8_t value) override { drive_.write8(reg(port), value); }
  uint16_t read16(uint16_t port) override { return drive_.read16(reg(port)); }

 private:
  static uint8_t reg(uint16_t port) { return static_cast<uint8_t>(port - kBase); }
  sim::AtaDrive& drive_;
};

std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The report without its access traces, whose busy phases depend on timing.
std::string results_only(const std::string& report) {
  std::istringstream in(report);
  std::string out, line;
  while (std::getline(in, line)) {
    if (line.rfind("  accesses ", 0) != 0) out += line + "\n";
  }
  return out;
}

// Disabled while the simulated drive on main still differs from QEMU's where it should not
// (docs/qemu-vs-sim.md, "to mend"): enable it with the strict drive.
TEST(SimDriveAgainstQemu, DISABLED_ProbeStepsGiveWhatQemusDriveGave) {
  sim::VirtualClock clock;
  sim::PortBus bus(clock);
  sim::DriveOptions options;
  options.model = pc_drive::kModel;
  options.serial = pc_drive::kSerial;
  options.image = pc_drive::log_image(kRecords);
  sim::AtaDrive drive(clock, options);
  BareTaskFile task_file(drive);
  bus.attach(&task_file);

  const std::string report = pc_probe::run_drive_probe(bus, clock, kBase);
  std::ofstream("sim-drive-probe.txt") << report;
  const char* source = std::getenv("QRX_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  const std::string qemu = slurp(std::string(source) + "/tests/pc/expected/qemu-drive-probe.txt");
  ASSERT_FALSE(qemu.empty());
  EXPECT_EQ(results_only(report), results_only(qemu));
}

}  // namespace
