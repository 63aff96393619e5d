// The SQLite back end of the archive: one file, on a stick or a bench.
#pragma once

#include <memory>
#include <string>

#include "tools/qrxreport/archive/archive.h"

namespace qrxreport {

std::unique_ptr<Archive> open_sqlite_archive(const std::string& path, ArchiveAccess access,
                                             std::string* error);

}  // namespace qrxreport
