// Checks the five files of one run against each other.
#pragma once

#include <vector>

#include "tools/qrxreport/findings.h"
#include "tools/qrxreport/log_files.h"

namespace qrxreport {

// defect.bin is the reference: its header and records say what every other file must hold, so a
// damaged file draws findings about itself. An empty result means that all five agree.
std::vector<Finding> check_log(const LogFiles& files);

}  // namespace qrxreport
