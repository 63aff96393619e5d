// SQLite opens its files (the archive, its journal, the directory that holds them) by name. In
// its place this open looks at the name first and opens only the very file it looked at, so that
// an archive's name swapped for a FIFO or a device is refused, never opened: the same rule as
// for every other file that qrxreport reads.
#pragma once

namespace qrxreport {

// Makes SQLite's Unix file layer open its files this way, in the whole process; the first call
// does it, and later calls do nothing. False when SQLite does not let the open be replaced.
bool use_checked_sqlite_open();

}  // namespace qrxreport
