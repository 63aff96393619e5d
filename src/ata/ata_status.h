// Decoding the drive's status and error registers into a DriveStatusCode, with the screen
// messages of the conditions that have one.
#pragma once

#include <cstdint>

uint16_t ata_check_ready();  // 0, 10, 15 or 16
uint16_t ata_check_error();  // 0, 1, 2, 3, 4, 5, 7, 8 or 9
