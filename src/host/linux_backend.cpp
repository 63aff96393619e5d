#include "host/linux_backend.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/process_state.h"
#include "platform/screen.h"
#include "platform/services.h"

#ifndef QRX_C_DRIVE_DIR
#error "QRX_C_DRIVE_DIR must name the host directory that stands for C:\\"
#endif

namespace host {

namespace {

constexpr const char* kProgram = "qrxlog: ";

// Ends a run that has lost what it cannot go on without: once the backend is installed, the files
// are closed and the screen left readable; then one line on standard error.
[[noreturn]] void end_run(int status, const std::string& line) {
  const platform::Backend& installed = platform::backend();
  if (installed.files != nullptr) platform::close_all_files();
  if (installed.display != nullptr) installed.display->finish(platform::screen());
  std::fprintf(stderr, "%s\n", line.c_str());
  std::exit(status);
}

[[noreturn]] void port_refused(uint16_t port, const PortGrant& refusal) {
  end_run(port_refusal_status(refusal), port_refusal_line(refusal, port, geteuid() == 0));
}

std::string function_refusal_line(const std::string& problem) {
  return kProgram + problem + "; " + kCardIdsRemedy;
}

[[noreturn]] void function_refused(const std::string& problem) {
  end_run(exit_status::kPortsNotTheCards, function_refusal_line(problem));
}

[[noreturn]] void pci_unusable(const std::string& message) {
  end_run(exit_status::kNoPciAccess,
          kProgram + std::string("no access to the PCI configuration space (") + message + ")");
}

}  // namespace

std::string no_port_access_line(const PortGrant& refusal, bool as_root) {
  const char* need = refusal.error == ENOSYS ? "this kernel was built without I/O port access"
                     : as_root ? "the kernel refuses it even to root (lockdown, or a container)"
                               : "run it as root on the PC that holds the QRX card";
  return kProgram + std::string("no access to I/O ports (") + refusal.call + ": " +
         std::strerror(refusal.error) + "); " + need;
}

int port_refusal_status(const PortGrant& refusal) {
  return refusal.owned_by_another.empty() ? exit_status::kNoPortAccess
                                          : exit_status::kPortsNotTheCards;
}

std::string port_refusal_line(const PortGrant& refusal, uint16_t port, bool as_root,
                              const std::string& remedy) {
  if (owner_unknown(refusal.owned_by_another)) {
    return kProgram + refusal.owned_by_another +
           "; qrxlog uses no port whose owner the kernel's list does not show (run it as root, "
           "with /proc mounted)";
  }
  if (!refusal.owned_by_another.empty()) return kProgram + refusal.owned_by_another + "; " + remedy;
  char where[32];
  std::snprintf(where, sizeof where, " (at port 0x%04X)", port);
  return no_port_access_line(refusal, as_root) + where;
}

void LinuxHost::ExitProcess::exit(int status) {
  std::exit(status);
}

LinuxHost::LinuxHost()
    : owners_(kIoportsPath),
      permission_(linux_port_calls(), owners_),
      ports_(permission_, port_refused),
      drivers_(kSysfsPciDevices),
      guarded_pci_(pci_, drivers_, function_refused) {}

void LinuxHost::open_pci() {
  if (pci_open_) return;
  pci_.open(pci_unusable);
  pci_open_ = true;
}

std::string LinuxHost::programming_problem(uint16_t vendor_id, uint16_t device_id, uint16_t index) {
  open_pci();
  return host::programming_problem(pci_, drivers_, device_id, vendor_id, index);
}

int LinuxHost::start(const CardPlacement& placement, std::string* error) {
  const PortGrant grant = permission_.probe();
  if (!grant.granted()) {
    *error = no_port_access_line(grant, geteuid() == 0);
    return exit_status::kNoPortAccess;
  }
  // The block the run drives, before anything else: a block first touched later (the
  // configuration changed during the run) meets the same check on its first touch.
  for (const PortBlock& block : placement.blocks) {
    if (!block.driven) continue;
    const PortGrant card = permission_.ensure(block.first, block.ports);
    if (!card.granted()) {
      *error = port_refusal_line(card, block.first, geteuid() == 0, block.remedy);
      return port_refusal_status(card);
    }
  }
  open_pci();
  // A function that a driver owns is never programmed; the guard on the writes holds that for
  // the rest of the run too, should the configuration name other IDs by then.
  for (uint16_t card = 0; card < placement.programmed_cards; ++card) {
    const std::string problem =
        host::programming_problem(pci_, drivers_, placement.device_id, placement.vendor_id, card);
    if (!problem.empty()) {
      *error = function_refusal_line(problem);
      return exit_status::kPortsNotTheCards;
    }
  }
  // The blocks only placed in a BAR, of the cards that are there: the run never touches them,
  // but the card answers on them once placed, beside whatever else does.
  for (const PortBlock& block : placement.blocks) {
    platform::PciAddress card;
    if (block.driven || pci_.find_device(placement.device_id, placement.vendor_id, block.instance,
                                         &card) != pci_code::kSuccess) {
      continue;
    }
    PortGrant placed;
    placed.owned_by_another = owners_.problem(block.first, block.first + block.ports - 1u);
    if (!placed.granted()) {
      *error = port_refusal_line(placed, block.first, geteuid() == 0,
                                 block.what + " goes there: " + block.remedy);
      return port_refusal_status(placed);
    }
  }
  std::string terminal_error;
  if (!terminal_.start(&terminal_error)) {
    *error = kProgram + terminal_error;
    return exit_status::kNoTerminal;
  }
  return 0;
}

platform::Backend LinuxHost::files_backend() {
  platform::Backend b;
  b.files = &files_;
  b.c_drive_dir = QRX_C_DRIVE_DIR;
  return b;
}

platform::Backend LinuxHost::backend() {
  platform::Backend b = files_backend();
  b.ports = &ports_;
  b.pci = &guarded_pci_;
  b.clock = &clock_;
  b.keyboard = &terminal_;
  b.display = &terminal_;
  b.process = &process_;
  return b;
}

}  // namespace host
