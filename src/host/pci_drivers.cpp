/*
 * Tells whether a driver owns a PCI function by looking at its sysfs directory and the driver link
 * inside it. Only a missing link in a directory that is there gives the empty answer; every other
 * outcome gives a line of text, so a doubtful case counts as a problem.
 */
#include "host/pci_drivers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace host {

namespace {

// A PC BIOS serves PCI domain 0 alone; sysfs names every function with its domain.
constexpr const char* kBiosDomain = "0000:";
constexpr size_t kLinkBytes = 4096;

// Bus 0, device 31, function 2 gives 0000:00:1f.2; sysfs directory names use lower-case
// hexadecimal, unlike function_name().
std::string sysfs_name(const PciFunction& function) {
  char name[16];
  std::snprintf(name, sizeof name, "%02x:%02x.%x", function.bus, function.device,
                function.function);
  return std::string(kBiosDomain) + name;
}

std::string last_component(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string function_name(const PciFunction& function) {
  char name[32];
  std::snprintf(name, sizeof name, "%02X:%02X.%X (%04X:%04X)", function.bus, function.device,
                function.function, function.vendor_id, function.device_id);
  return name;
}

std::string SysfsPciDrivers::problem(const PciFunction& function) {
  const std::string dir = devices_ + "/" + sysfs_name(function);
  struct stat st;
  // Without this check a missing directory would give ENOENT at the link too, and pass for a
  // function that no driver owns.
  const int dir_error = ::stat(dir.c_str(), &st) != 0 ? errno : S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
  if (dir_error != 0) {
    return "cannot tell whether a driver owns PCI function " + function_name(function) + " (" +
           dir + ": " + std::strerror(dir_error) +
           "); qrxlog programs no function whose owner sysfs does not show (mount /sys)";
  }
  const std::string link = dir + "/driver";
  char target[kLinkBytes];
  // readlink writes no terminator, so one byte is held back for the one added below.
  const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
  if (n < 0 && errno == ENOENT) return "";
  if (n < 0) {
    return "cannot tell whether a driver owns PCI function " + function_name(function) + " (" +
           link + ": " + std::strerror(errno) + ")";
  }
  target[n] = '\0';
  return "PCI function " + function_name(function) + " belongs to the driver " +
         last_component(target);
}

}  // namespace host
