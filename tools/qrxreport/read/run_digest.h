// The digest that identifies a run: the same five files give the same digest wherever they lie.
#pragma once

#include <string>

#include "tools/qrxreport/read/log_files.h"

namespace qrxreport {

// SHA-256 over each file in the order defect.bin, defect.txt, sorted.txt, sorted.bin,
// defect.dft: its name, a zero byte, 1 or 0 for present or absent, its size as 8 bytes
// little-endian, then its bytes. 64 lower-case hexadecimal digits.
std::string run_digest(const LogFiles& files);

}  // namespace qrxreport
