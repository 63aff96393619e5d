// The text form of an error log that qrxlogimage reads: one record a line.
#pragma once

#include <istream>
#include <string>

#include "sim/drive/log_image.h"

namespace qrxlogimage {

// Lines "LBA [STEP [OTHER]]": numbers in decimal or with 0x in hexadecimal, the LBA below 2^48,
// STEP and OTHER bytes (0 when left out). Blank lines and lines from '#' on are skipped.
// False, with "line N: ..." in `error`, at the first line that is not a record.
bool read_records(std::istream& in, sim::LogImageBuilder* image, std::string* error);

// A byte in decimal or 0x hexadecimal, for the header's state and step.
bool parse_byte(const std::string& text, uint8_t* value);

}  // namespace qrxlogimage
