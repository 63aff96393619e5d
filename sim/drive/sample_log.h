// The drive image that qrxsim reads when no image is given: a log of a few hundred defects with
// repeated keys, a key holding a byte 0xFF recorded twice, LBAs above 2^32, and a header that
// says all test steps passed.
#pragma once

#include <cstdint>
#include <vector>

namespace sim {

std::vector<uint8_t> sample_log_image();

}  // namespace sim
