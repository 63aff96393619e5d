// Pieces shared by qrxreport's pages: the page frame with its style, table rows, the map's
// caption, the findings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/qrxreport/findings.h"
#include "tools/qrxreport/zone_map.h"

namespace qrxreport {

// From <!DOCTYPE html> to the page's <h1>; `title` is HTML already.
std::string html_page_start(const std::string& title);
std::string html_page_end();

std::string html_row(const std::string& label, const std::string& value);

// "5 (0x000000000005)", or "none".
std::string lba_cell(const std::optional<uint64_t>& lba);

// What the map covers: its zones, its reach, zones to a cell.
std::string map_caption(const ZoneMap& map, std::optional<uint64_t> capacity);

// A heading and the findings as a numbered list; nothing without findings.
std::string html_findings_section(const std::string& heading, const std::vector<Finding>& findings);

}  // namespace qrxreport
