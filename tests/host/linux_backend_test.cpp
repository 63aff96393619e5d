#include "host/linux_backend.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

TEST(LinuxBackend, TheNoPortAccessLineSaysWhatWouldHelp) {
  struct Case {
    host::PortGrant refusal;
    bool as_root;
    const char* line;
  };
  const Case cases[] = {
      {{EPERM, "ioperm"},
       false,
       "qrxlog: no access to I/O ports (ioperm: Operation not permitted); run it as root on the PC "
       "that holds the QRX card"},
      {{EPERM, "iopl"},
       true,
       "qrxlog: no access to I/O ports (iopl: Operation not permitted); the kernel refuses it even "
       "to root (lockdown, or a container)"},
      {{ENOSYS, "ioperm"},
       true,
       "qrxlog: no access to I/O ports (ioperm: Function not implemented); this kernel was built "
       "without I/O port access"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::no_port_access_line(c.refusal, c.as_root), c.line);
  }
}

}  // namespace
