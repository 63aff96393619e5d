// The PostgreSQL back end of the archive: one database for every bench of a shop.
#pragma once

#include <memory>
#include <string>

#include "tools/qrxreport/archive/archive.h"

namespace qrxreport {

std::unique_ptr<Archive> open_postgres_archive(const std::string& uri, ArchiveAccess access,
                                               std::string* error);

}  // namespace qrxreport
