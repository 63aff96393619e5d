#include "host/linux_backend.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/process_state.h"
#include "platform/screen.h"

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
  char where[32];
  std::snprintf(where, sizeof where, " (at port 0x%04X)", port);
  end_run(exit_status::kNoPortAccess, no_port_access_line(refusal, geteuid() == 0) + where);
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

void LinuxHost::ExitProcess::exit(int status) {
  std::exit(status);
}

LinuxHost::LinuxHost() : permission_(linux_port_calls()), ports_(permission_, port_refused) {}

int LinuxHost::start(std::string* error) {
  const PortGrant grant = permission_.probe();
  if (!grant.granted()) {
    *error = no_port_access_line(grant, geteuid() == 0);
    return exit_status::kNoPortAccess;
  }
  pci_.open(pci_unusable);
  if (!platform::cp866_converts()) {
    *error = kProgram + std::string(
                            "cannot convert code page 866 to UTF-8 (glibc's gconv module"
                            " IBM866 is missing): every Cyrillic letter would show as '?'");
    return exit_status::kNoTerminal;
  }
  std::string terminal_error;
  if (!terminal_.start(&terminal_error)) {
    *error = kProgram + terminal_error;
    return exit_status::kNoTerminal;
  }
  return 0;
}

platform::Backend LinuxHost::backend() {
  platform::Backend b;
  b.ports = &ports_;
  b.pci = &pci_;
  b.clock = &clock_;
  b.keyboard = &terminal_;
  b.display = &terminal_;
  b.files = &files_;
  b.process = &process_;
  b.c_drive_dir = QRX_C_DRIVE_DIR;
  return b;
}

}  // namespace host
