// Pieces shared by qrxreport's pages: the page frame with its style, table rows, the map's
// caption, the findings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/qrxreport/check/findings.h"
#include "tools/qrxreport/check/left_out.h"
#include "tools/qrxreport/render/zone_map.h"

namespace qrxreport {

// From <!DOCTYPE html> to the page's <h1>; `title` is HTML already.
std::string html_page_start(const std::string& title);
std::string html_page_end();

std::string html_row(const std::string& label, const std::string& value);

// "5 (0x000000000005)", or "none".
std::string lba_cell(const std::optional<uint64_t>& lba);

// What the map covers: its zones, its reach, zones to a cell.
std::string map_caption(const ZoneMap& map, std::optional<uint64_t> capacity);

// The verdict on a run's files as the page's status line (id "status"): the files agree, agree
// but the run is partial, or the number of findings.
std::string html_status(const std::vector<Finding>& findings, const LeftOut& left_out);

// What a partial run left out as a list (id `id`), the failed drive commands of its run record
// under their note; nothing for a complete run.
std::string html_left_out(const std::string& id, const LeftOut& left_out);

// A heading and the findings as a numbered list; nothing without findings.
std::string html_findings_section(const std::string& heading, const std::vector<Finding>& findings);

}  // namespace qrxreport
