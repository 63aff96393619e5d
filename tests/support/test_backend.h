// A backend for the service layer's own tests: the simulated machine's parts without any card,
// in a fresh temporary current directory that is removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/backend.h"
#include "sim/core/halt.h"
#include "sim/core/keyboard.h"
#include "sim/core/pci_bus.h"
#include "sim/core/port_bus.h"
#include "sim/core/sim_files.h"
#include "sim/core/virtual_clock.h"

namespace test_support {

// Changes into a new empty directory for the life of the object.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  const std::filesystem::path& path() const { return path_; }
  std::string read(const std::string& relative) const;  // whole file, or "" when missing
  void write(const std::string& relative, const std::string& bytes) const;

 private:
  std::filesystem::path previous_;
  std::filesystem::path path_;
};

class BareMachine {
 public:
  explicit BareMachine(const sim::DiskOptions& disk = {}, const std::string& c_drive = "");
  void install();

  sim::VirtualClock clock;
  sim::PortBus bus{clock};
  sim::PciBus pci;
  sim::ScriptedKeyboard keys;
  sim::SimFileSystem files;

 private:
  class Exit : public platform::Process {
   public:
    [[noreturn]] void exit(int status) override { throw sim::Halt{status, ""}; }
  };
  Exit exit_;
  std::string c_drive_;
};

}  // namespace test_support
