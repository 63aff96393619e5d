// An SQLite archive of many drives for the archive benchmarks, made through the import's own
// storing code in one transaction (the command makes one transaction a run, which only costs time
// here): each drive's runs a month apart, each with `growth_per_run` more defects than the last.
#pragma once

#include <string>

namespace bench {

struct ArchiveShape {
  int drives;
  int runs_per_drive;
  int first_run_defects;
  int growth_per_run;
};

// False, with the reason on standard error, when the archive could not be made.
bool build_bench_archive(const std::string& path, const ArchiveShape& shape);

}  // namespace bench
