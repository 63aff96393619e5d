// The pages of `qrxreport serve`: every text from a drive or a file escaped, nothing from the
// outside but the page's own style (html_parts.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/qrxreport/archive/archive_view.h"

namespace qrxreport {

// Rows of a long list on one page.
constexpr size_t kRowsPerPage = 50;

// The drives whose model or serial holds `search` (ASCII letters in either case), page `page`
// (from 1) of them.
std::string drives_page(const std::vector<DriveRow>& drives, const std::string& search,
                        size_t page);

// One drive: its runs over time (page `page`), the growth of its defects as a chart, the map of
// its latest run.
std::string drive_page(int64_t drive_id, const DriveRuns& drive, const ArchivedRun& latest,
                       size_t page);

// One run: its verdict, its figures, its findings, what it left out, its map.
std::string run_page(const StoredRun& run);

// Two runs of one drive: the defects new in NEW and gone from OLD, the zones that grew, the map
// of NEW with its new defects apart.
std::string compare_page(const StoredRun& old_run, const StoredRun& new_run);

// The page of a status that is not 200: 400 or 404.
std::string error_page(int status, const std::string& reason);

// `text` for a URL's query: letters, digits and -._~ as they are, every other byte as %XX.
std::string url_encoded(const std::string& text);

}  // namespace qrxreport
