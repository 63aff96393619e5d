// Checks the five files of one run against each other, and the run record beside them.
#pragma once

#include <vector>

#include "tools/qrxreport/check/findings.h"
#include "tools/qrxreport/read/log_files.h"

namespace qrxreport {

// defect.bin is the reference: its header and records say what every other file must hold, so a
// damaged file draws findings about itself. An empty result means that all five agree (and the
// run record, where there is one, is of this run).
std::vector<Finding> check_log(const LogFiles& files);

}  // namespace qrxreport
