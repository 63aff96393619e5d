// The one polling primitive under every wait of the program: the link's handshake, the load
// wait, the card timer, the drive's busy waits and the PIO waits. A wait is a condition, a budget
// of failed polls and a pacing step after each failed poll; the budgets are named where each wait
// is defined.
#pragma once

#include <cstdint>

#include "platform/services.h"

// A budget for waits that end only by their condition (the condition itself holds the bound).
constexpr uint32_t kAwaitUnbounded = UINT32_MAX;

// Polls `ready` until it holds or `budget` polls have failed. After each failed poll, the last one
// included, calls `pace` with the number of failed polls so far. Returns that number: below
// `budget` when `ready` held.
template <typename Ready, typename Pace>
uint32_t await(uint32_t budget, Ready ready, Pace pace) {
  uint32_t failed = 0;
  while (failed < budget) {
    if (ready()) return failed;
    pace(++failed);
  }
  return failed;
}

// Reads `port` until (value & mask) == wanted: true when it did, false when the budget ran out.
template <typename Pace>
bool await_port(uint16_t port, uint8_t mask, uint8_t wanted, uint32_t budget, Pace pace) {
  return await(
             budget, [&] { return (hw_in8(port) & mask) == wanted; }, pace) < budget;
}
