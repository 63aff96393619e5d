// The shape of an SQLite database's schema, as lines that compare: every table, index, trigger
// and view by name, and every table's columns, foreign keys and indexes with their columns.
#pragma once

#include <string>
#include <vector>

#include "tools/qrxreport/archive/sqlite_db.h"

namespace qrxreport {

// The lines of `db`'s main schema, sorted. False, with the reason, when they cannot be read.
bool schema_shape(const SqliteDb& db, std::vector<std::string>* lines, std::string* error);

// "" when `found` and `expected` are the same shape, otherwise the first difference in words:
// "has trigger wipe on runs" (a line that is not expected) or "lacks column runs.digest ..."
// (an expected line that is missing).
std::string shape_difference(const std::vector<std::string>& found,
                             const std::vector<std::string>& expected);

}  // namespace qrxreport
