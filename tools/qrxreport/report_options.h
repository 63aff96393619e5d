// qrxreport's command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qrxreport {

struct ReportOptions {
  std::string dir = "./defects";
  bool json = false;
  std::string html_path;                     // empty: no page
  std::optional<uint64_t> capacity_sectors;  // the map's reach; default: the highest defect
  bool help = false;
};

// False, with a one-line reason in `error`, for an unknown option or a bad value.
bool parse_report_options(int argc, const char* const* argv, ReportOptions* options,
                          std::string* error);

std::string report_usage();

}  // namespace qrxreport
