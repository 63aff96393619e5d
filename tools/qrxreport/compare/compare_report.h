// The outputs of `qrxreport compare`: text, JSON and an HTML page.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tools/qrxreport/compare/compare.h"

namespace qrxreport {

namespace compare_status {
constexpr int kNoNewDefects = 0;
constexpr int kNewDefects = 1;
constexpr int kCannotRead = 2;       // also a bad command line, or a page that cannot be written
constexpr int kDifferentDrives = 3;  // model or serial differ and --force was not given
}  // namespace compare_status

struct CompareResult {
  CheckedRun old_run, new_run;
  bool same_drive = true;
  bool forced = false;                   // --force: compared although the drives differ
  std::optional<Comparison> comparison;  // none when the drives differ without --force
  int exit_status = compare_status::kNoNewDefects;
};

std::string compare_text(const CompareResult& result);
// Field names in docs/qrxreport.md; kJsonFormatVersion covers them too.
std::string compare_json(const CompareResult& result);
std::string compare_html(const CompareResult& result, std::optional<uint64_t> capacity_sectors);

}  // namespace qrxreport
