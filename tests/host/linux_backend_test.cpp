/*
 * Checks how a refused port request is turned into an exit status and one line for the user. Each
 * table row goes through both port_refusal_line and port_refusal_status, and the text must match
 * exactly.
 */
#include "host/linux_backend.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

TEST(LinuxBackend, ARefusedPortBlockGivesItsStatusAndALineThatSaysWhatWouldHelp) {
  struct Case {
    host::PortGrant refusal;
    bool as_root;
    int status;
    const char* line;
  };
  // The advice depends on the error and on as_root: EPERM suggests root to an ordinary user but
  // blames the kernel when already root. The last row has error 0 and an owner's text instead,
  // which gives status 7 and a line about BAR_0.
  const Case cases[] = {
      {{EPERM, "ioperm", {}},
       false,
       4,
       "qrxlog: no access to I/O ports (ioperm: Operation not permitted); run it as root on the PC "
       "that holds the QRX card (at port 0x01E8)"},
      {{EPERM, "iopl", {}},
       true,
       4,
       "qrxlog: no access to I/O ports (iopl: Operation not permitted); the kernel refuses it even "
       "to root (lockdown, or a container) (at port 0x01E8)"},
      {{ENOSYS, "ioperm", {}},
       true,
       4,
       "qrxlog: no access to I/O ports (ioperm: Function not implemented); this kernel was built "
       "without I/O port access (at port 0x01E8)"},
      {{0, "", "ports 0x01E8-0x01EF belong to ata_piix (0x01E8-0x01EF in /proc/ioports)"},
       true,
       7,
       "qrxlog: ports 0x01E8-0x01EF belong to ata_piix (0x01E8-0x01EF in /proc/ioports); BAR_0 in "
       "PCI_CONF.ADR must name the QRX card's own ports"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::port_refusal_line(c.refusal, 0x01E8, c.as_root), c.line);
    EXPECT_EQ(host::port_refusal_status(c.refusal), c.status) << c.line;
  }
}

}  // namespace
