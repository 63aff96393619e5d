// Loading the controller board: the load frame, the load wait and the status after it.
#pragma once

#include <cstdint>

// 0 when the load was skipped (address 0xFFFE) or ended ready; 1 when a byte of the frame timed
// out (after its messages and a key). Ends the process (status 0, after a key) when the status
// after the load is not ready.
uint16_t pcb_load(uint16_t address, uint16_t number, uint16_t revision);
