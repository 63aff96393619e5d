// The one failure exit of the conversion: the failure's message, then the wait for <ESC>.
#include "convert/convert_constants.h"
#include "convert/log_stages.h"
#include "platform/services.h"

using namespace convert;

namespace {

constexpr uint16_t kFailureColumn = 36;
constexpr uint16_t kFailureMessageRow = 17;
constexpr uint16_t kFailurePromptRow = 19;
constexpr const char kCreateErrorText[] = "FILE CREATE ERROR";
constexpr const char kWriteErrorText[] = "FILE WRITE ERROR";
constexpr const char kCloseErrorText[] = "FILE CLOSE ERROR";
constexpr const char kFailurePromptText[] = "Operation Aborted   Exit - <ESC>";

}  // namespace

const char* log_failure_message(FileFailure failure) {
  switch (failure) {
    case FileFailure::kCreate:
      return kCreateErrorText;
    case FileFailure::kWrite:
      return kWriteErrorText;
    case FileFailure::kClose:
    case FileFailure::kNone:  // the run comes here only with a failure
      break;
  }
  return kCloseErrorText;
}

void log_failure_exit(FileFailure failure) {
  con_goto(kFailureColumn, kFailureMessageRow);
  con_print("%s", log_failure_message(failure));
  con_goto(kFailureColumn, kFailurePromptRow);
  con_print("%s", kFailurePromptText);
  con_wait_for_esc();
  // Other files a stage left open are closed when the process ends.
  if (convert_run.defect_bin >= 0) {
    file_close(convert_run.defect_bin);
    convert_run.defect_bin = kNoHandle;
  }
}
