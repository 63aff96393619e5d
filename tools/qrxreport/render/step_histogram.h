// Records per step value as a bar chart.
#pragma once

#include <string>

#include "tools/qrxreport/check/summary.h"

namespace qrxreport {

// An <svg> element: one <rect class="step-bar"> per step value present, with data-step and
// data-count, the value in hexadecimal under its bar and the count above it.
std::string step_histogram_svg(const Summary& summary);

}  // namespace qrxreport
