/*
 * Wires the simulated devices together and runs a program on them. The constructor attaches the
 * cards to both buses and gathers the monitors, install() hands the devices to the platform, and
 * run_installed() turns the program's end into a RunResult. An exit travels as a Halt thrown by
 * Exit::exit() up through the program to the catch.
 */
#include "sim/machine.h"

#include <algorithm>

namespace sim {

Machine::Machine(const MachineOptions& options)
    : drive(clock, options.drive), files(options.disk), c_drive_dir_(options.c_drive_dir) {
  clock.set_realtime(options.realtime);
  if (options.fixed_date || options.fixed_time) {
    clock.set_calendar(options.calendar, {options.fixed_date, options.fixed_time});
  }
  bus.set_tracing(options.trace_ports);
  monitors_.push_back(&drive.monitor());
  pci.on_config_write([this] { bus.remap(); });
  const int count = std::clamp(options.cards, 0, kMaxCards);
  for (int k = 0; k < count; ++k) {
    // Card 0 alone gets the drive. The unique_ptr keeps a card's address when the vector grows,
    // which the raw pointers in the monitor lists need.
    cards.push_back(std::make_unique<QrxCard>(clock, k, options.card, options.board,
                                              k == 0 ? &drive : nullptr));
    bus.attach(cards.back().get());
    pci.attach(cards.back().get());
    monitors_.push_back(&cards.back()->monitor());
    monitors_.push_back(&cards.back()->board().monitor());
    mismatch_monitors_.push_back(&cards.back()->board().mismatches());
  }
}

void Machine::Exit::exit(int status) {
  throw Halt{status, ""};
}

void Machine::install() {
  platform::Backend b;
  b.ports = &bus;
  b.pci = &pci;
  b.clock = &clock;
  // Read at this moment, so set_keyboard() and set_display() must come before install().
  b.keyboard = keyboard_;
  b.display = display_;
  b.files = &files;
  b.process = &exit_;
  b.c_drive_dir = c_drive_dir_.c_str();
  platform::install_backend(b);
}

RunResult Machine::run(const std::function<void()>& program) {
  install();
  return run_installed(program);
}

RunResult Machine::run_installed(const std::function<void()>& program) {
  try {
    program();
  } catch (const Halt& halt) {
    return RunResult{true, halt.status, halt.reason};
  }
  // A plain return leaves `ended` false, unlike exit(0), which also has status 0.
  return RunResult{};
}

}  // namespace sim
