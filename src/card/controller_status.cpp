/*
 * Turns a board status into the operator's text. The class in the status's upper bits picks a
 * table entry. The ready class gives an empty string and a status without an entry gives nullptr,
 * so pcb_show_status can tell "print nothing" from "print the unknown line".
 */
#include "card/controller_status.h"

#include "card/card_constants.h"
#include "platform/services.h"

// ControllerStatus classes (the high nibble).
namespace status_class {
constexpr uint16_t kAbort = 0x2;
constexpr uint16_t kResetCpu = 0x3;
constexpr uint16_t kTransferTimeOut = 0x4;
constexpr uint16_t kReady = 0x5;
constexpr uint16_t kBadParameters = 0xA;
constexpr uint16_t kWait = 0xD;
constexpr uint16_t kEepromWrite = 0xE;
// Statuses outside this range always print as unknown.
constexpr uint16_t kLowestNamed = 16;
constexpr uint16_t kHighestNamed = 239;
}  // namespace status_class

namespace {

struct ClassMessage {
  uint16_t status_class;
  const char* message;
};
constexpr ClassMessage kMessages[] = {
    {status_class::kAbort, "Abort comand"},
    {status_class::kResetCpu, "Reset CPU"},
    {status_class::kTransferTimeOut, "Time out transver data"},
    {status_class::kBadParameters, "Error parametrs"},
    {status_class::kWait, "WAIT"},
    {status_class::kEepromWrite, "EEPROM WRITE Error"},
};

uint16_t class_of(ControllerStatus status) {
  return status >> status_class::kShift;
}

}  // namespace

bool pcb_status_ready(ControllerStatus status) {
  return class_of(status) == status_class::kReady;
}

const char* pcb_status_message(ControllerStatus status) {
  // The range lets classes 1 to 14 through, so 0x05 and 0xF0 go straight to nullptr. Inside it, a
  // class without a table entry, such as 6 for status 0x62, runs through the loop and also ends at
  // nullptr.
  if (status >= status_class::kLowestNamed && status <= status_class::kHighestNamed) {
    if (pcb_status_ready(status)) return "";
    for (const ClassMessage& entry : kMessages) {
      if (entry.status_class == class_of(status)) return entry.message;
    }
  }
  return nullptr;
}

void pcb_show_status(ControllerStatus status) {
  if (const char* message = pcb_status_message(status)) {
    if (*message != '\0') con_print("%s", message);
    return;
  }
  con_print(kUnknownStatusFormat, status);
}
