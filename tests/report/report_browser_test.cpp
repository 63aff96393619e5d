// The HTML page in a real browser: headless Chromium renders it, the rendered DOM must hold one
// map element per zone with the counts of the run, and a screenshot is kept as an artefact.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "tests/report/command_runner.h"
#include "tests/report/log_fixture.h"
#include "tests/support/test_backend.h"
#include "tools/qrxreport/report_options.h"
#include "tools/qrxreport/report_run.h"

namespace report_test {
namespace {

namespace fs = std::filesystem;
// With 512-byte sectors, 2^21 = 2097152 sectors make 2^30 bytes, the 1 GB of the zone titles. LBA
// n lies in zone n / kZone, so zone 3 begins at LBA 6291456.
constexpr uint64_t kZone = uint64_t{1} << 21;
// Has to agree with the --capacity given in both tests: 40 * 2097152 = 83886080 sectors.
constexpr uint64_t kZones = 40;

// The chromium executable on PATH, or "" when there is none.
std::string find_chromium() {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    // An empty entry in PATH stands for the current directory, so it is searched as ".".
    const fs::path candidate = fs::path(dir.empty() ? "." : dir) / "chromium";
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return "";
}

// SetUp settles the browser first: a skip or a fatal failure there keeps the test body from
// running, so the helpers can take chromium_ as non-empty. The helpers use ASSERT_ macros, which
// leave only the helper itself, so a caller has to ask HasFatalFailure() before it uses their
// results.
class QrxreportInBrowser : public ::testing::Test {
 protected:
  void SetUp() override {
    chromium_ = find_chromium();
    if (!chromium_.empty()) return;
    // Only the exact value "1" skips. Unset or set to anything else, a missing browser is a
    // failure, so the tests cannot drop out unnoticed.
    const char* skip = std::getenv("QRX_SKIP_BROWSER");
    if (skip != nullptr && std::string(skip) == "1") {
      GTEST_SKIP() << "chromium is not on PATH and QRX_SKIP_BROWSER=1";
    }
    FAIL() << "chromium is not on PATH: install Debian's package chromium "
              "(apt-get install -y chromium), or set QRX_SKIP_BROWSER=1 to skip this test";
  }

  // Runs chromium headless on `page` with `action` (--dump-dom, --screenshot=...); its standard
  // output goes to `out`. Every run gets a new empty profile.
  void chromium(const fs::path& page, const std::string& action, const fs::path& out) {
    // The counter goes up with each run, giving profile0, profile1 and so on, so no run sees the
    // state of an earlier one.
    const fs::path profile = scratch_.path() / ("profile" + std::to_string(runs_++));
    fs::create_directories(profile);
    // The command goes through a shell, hence the quoting of each path. If the browser hangs,
    // timeout ends it after 60 seconds with a non-zero status, which the assertion below reports.
    std::string command = "timeout 60 " + shell_quoted(chromium_) +
                          " --headless --disable-gpu --disable-quic --no-first-run"
                          " --disable-background-networking --disable-component-update"
                          " --disable-sync --user-data-dir=" +
                          shell_quoted(profile.string());
    if (geteuid() == 0) command += " --no-sandbox";  // the sandbox refuses to run as root
    // `action` is inserted as it stands because it may hold several options; a caller that puts a
    // path into it must quote the path itself.
    command += " " + action + " " + shell_quoted("file://" + page.string()) + " > " +
               shell_quoted(out.string()) + " 2> " +
               shell_quoted((scratch_.path() / "chromium.err").string());
    const int status = std::system(command.c_str());
    // std::system returns a wait status, and WEXITSTATUS means something only once WIFEXITED
    // holds. The browser's standard error is added to the message, as it appears nowhere else.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << command << "\n"
        << read_bytes(scratch_.path() / "chromium.err");
  }

  // The zone map's <svg> element of `page` as the browser renders it.
  void rendered_map(const fs::path& page, std::string* map) {
    // Read before chromium() raises runs_, so dom0.html belongs to profile0. The map comes back
    // through a pointer because ASSERT_ macros need a function that returns void.
    const fs::path dom_path = scratch_.path() / ("dom" + std::to_string(runs_) + ".html");
    chromium(page, "--dump-dom", dom_path);
    if (HasFatalFailure()) return;
    dom_ = read_bytes(dom_path);
    const size_t map_start = dom_.find("<svg class=\"zone-map\"");
    ASSERT_NE(map_start, std::string::npos) << dom_.substr(0, 2000);
    *map = dom_.substr(map_start, dom_.find("</svg>", map_start) - map_start);
  }

  std::string chromium_;
  // Kept whole, since the tests also look for text that lies outside the map.
  std::string dom_;  // the page last rendered
  int runs_ = 0;
  test_support::ScratchDir scratch_;
};

TEST_F(QrxreportInBrowser, MapShowsOneElementPerZoneWithItsCount) {
  FixtureRun run;
  // The LBAs sit on zone edges: kZone - 1 is the last sector of zone 0, 39 * kZone the first of
  // zone 39 and 40 * kZone - 1 the last of the drive. 39 * kZone occurs twice but counts once, so
  // zones 0, 3 and 39 hold 3, 1 and 2 defects.
  run.records = {{5, 1},          {7, 1},
                 {kZone - 1, 2},  {3 * kZone + 9, 2},
                 {39 * kZone, 3}, {40 * kZone - 1, 3},
                 {39 * kZone, 3}};
  write_files(scratch_.path() / "defects", render(run));
  const fs::path page = scratch_.path() / "report.html";
  const char* argv[] = {"qrxreport",  "defects",    "--html",
                        page.c_str(), "--capacity", "83886080"};  // 40 GB
  qrxreport::ReportOptions options;
  std::string error;
  ASSERT_TRUE(qrxreport::parse_report_options(6, argv, &options, &error)) << error;
  std::ostringstream out, err;
  ASSERT_EQ(qrxreport::run_report(options, out, err), 0) << out.str() << err.str();

  std::string map;
  rendered_map(page, &map);
  if (HasFatalFailure()) return;
  const std::string& dom = dom_;

  // data-zones="1" is part of the pattern, so an element that stands for several zones does not
  // match and the totals below fall short of 40.
  const std::regex zone_rect(
      "<rect class=\"zone\"[^>]* data-zone=\"(\\d+)\" data-zones=\"1\" "
      "data-count=\"(\\d+)\"><title>([^<]*)</title></rect>");
  std::map<uint64_t, uint64_t> counts;
  std::vector<std::string> titles;
  for (auto it = std::sregex_iterator(map.begin(), map.end(), zone_rect);
       it != std::sregex_iterator(); ++it) {
    counts[std::stoull((*it)[1])] += std::stoull((*it)[2]);
    titles.push_back((*it)[3]);
  }
  ASSERT_EQ(titles.size(), kZones);
  // The two sizes work together: if one zone were drawn twice and another left out, there would
  // still be 40 titles but only 39 keys.
  ASSERT_EQ(counts.size(), kZones);  // each zone once
  for (uint64_t zone = 0; zone < kZones; ++zone) {
    const uint64_t expected = zone == 0 ? 3 : zone == 3 ? 1 : zone == 39 ? 2 : 0;
    EXPECT_EQ(counts[zone], expected) << "zone " << zone;
  }
  EXPECT_EQ(titles[0], "zone 0 (0 GB to 1 GB): 3 defects");
  EXPECT_EQ(titles[3], "zone 3 (3 GB to 4 GB): 1 defect");
  EXPECT_EQ(titles[39], "zone 39 (39 GB to 40 GB): 2 defects");
  // The busiest zone is zone 0 with its 3 defects.
  EXPECT_NE(map.find("data-busiest=\"3\">3</text>"), std::string::npos);
  EXPECT_NE(dom.find("id=\"status\">All five files agree.</p>"), std::string::npos);

  // The artefact: a screenshot of the page as a browser window shows it.
  const fs::path shot = fs::path(QRX_ARTIFACT_DIR) / "qrxreport-page.png";
  // Without this, a picture left by an earlier run could pass for the one taken now.
  fs::remove(shot);
  chromium(page, "--screenshot=" + shell_quoted(shot.string()) + " --window-size=1200,900",
           scratch_.path() / "screenshot.out");
  if (HasFatalFailure()) return;
  const std::string png = read_bytes(shot);
  // The height field fills bytes 20 to 23, so be32(20) needs at least 24 bytes.
  ASSERT_GT(png.size(), 24u) << shot;
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  // PNG stores its integers with the high byte first. The cast to uint8_t comes before widening
  // because char may be signed: 1200 is 00 00 04 B0, and B0 would otherwise turn negative.
  const auto be32 = [&](size_t at) {
    return uint32_t{uint8_t(png[at])} << 24 | uint32_t{uint8_t(png[at + 1])} << 16 |
           uint32_t{uint8_t(png[at + 2])} << 8 | uint8_t(png[at + 3]);
  };
  // The 8-byte signature, the 4-byte chunk length and the 4-byte chunk type come first, so the
  // width is at 8 + 4 + 4 = 16 and the height at 20.
  EXPECT_EQ(be32(16), 1200u);  // IHDR width and height
  EXPECT_EQ(be32(20), 900u);
}

TEST_F(QrxreportInBrowser, ComparePageMarksNewDefectsApartFromOldOnes) {
  // OLD: zones 0, 3 and 39. NEW: zone 3 grows by two, zone 20 gets its first defect, zone 39 keeps
  // its one, zone 0 loses its one.
  FixtureRun before;
  before.records = {{5, 1}, {3 * kZone + 1, 1}, {39 * kZone, 1}};
  FixtureRun after = before;
  after.records = {{3 * kZone + 1, 1},
                   {3 * kZone + 2, 2},
                   {3 * kZone + 3, 2},
                   {20 * kZone + 7, 2},
                   {39 * kZone, 1}};
  // Only the day changes; the old run's is 3, so the page must show 17 - 3 = 14 days and no hours.
  after.day = 17;
  write_files(scratch_.path() / "old", render(before));
  write_files(scratch_.path() / "new", render(after));
  const fs::path page = scratch_.path() / "compare.html";
  const CommandResult r = qrxreport_in_process({"compare", (scratch_.path() / "old").string(),
                                                (scratch_.path() / "new").string(), "--html",
                                                page.string(), "--capacity", "83886080"});
  // Status 1 is the normal result here: it tells that the new run has new defects.
  ASSERT_EQ(r.status, 1) << r.out << r.err;

  std::string map;
  rendered_map(page, &map);
  if (HasFatalFailure()) return;
  const std::string& dom = dom_;
  const std::regex zone_rect(
      "<rect class=\"(zone|zone added)\"[^>]* fill=\"(#[0-9a-f]{6})\" data-zone=\"(\\d+)\" "
      "data-zones=\"1\" data-count=\"(\\d+)\" data-added=\"(\\d+)\"><title>([^<]*)</title>");
  struct Cell {
    std::string cls, fill, title;
    uint64_t count = 0, added = 0;
  };
  std::map<uint64_t, Cell> cells;
  for (auto it = std::sregex_iterator(map.begin(), map.end(), zone_rect);
       it != std::sregex_iterator(); ++it) {
    // The groups follow the attribute order of the page, the members that of Cell, so group 6, the
    // title, comes third.
    cells[std::stoull((*it)[3])] = {(*it)[1], (*it)[2], (*it)[6], std::stoull((*it)[4]),
                                    std::stoull((*it)[5])};
  }
  ASSERT_EQ(cells.size(), kZones);
  std::map<std::string, int> marked_fills, old_fills;
  for (const auto& [zone, cell] : cells) {
    const uint64_t added = zone == 3 ? 2 : zone == 20 ? 1 : 0;
    // Zone 0 is expected at 0, as the count is that of the new run and its one defect is gone.
    const uint64_t count = zone == 3 ? 3 : zone == 20 || zone == 39 ? 1 : 0;
    EXPECT_EQ(cell.added, added) << "zone " << zone;
    EXPECT_EQ(cell.count, count) << "zone " << zone;
    EXPECT_EQ(cell.cls, added != 0 ? "zone added" : "zone") << "zone " << zone;
    if (added != 0) ++marked_fills[cell.fill];
    // Only zone 39 gets here: it has a defect and none of it is new. Zones 3 and 20 supply the
    // marked fills.
    if (added == 0 && count != 0) ++old_fills[cell.fill];
  }
  // The cells of new defects have colours of their own, none shared with an old defect's cell.
  for (const auto& [fill, n] : marked_fills) EXPECT_EQ(old_fills.count(fill), 0u) << fill;
  EXPECT_EQ(cells[3].title, "zone 3 (3 GB to 4 GB): 3 defects, 2 new");
  // With nothing added, the title has no "new" part.
  EXPECT_EQ(cells[39].title, "zone 39 (39 GB to 40 GB): 1 defect");
  EXPECT_NE(dom.find("id=\"status\">3 new defects since the old run.</p>"), std::string::npos);
  EXPECT_NE(dom.find("<span id=\"between\">14 days 00:00:00</span>"), std::string::npos);

  const fs::path shot = fs::path(QRX_ARTIFACT_DIR) / "qrxreport-compare.png";
  fs::remove(shot);
  chromium(page, "--screenshot=" + shell_quoted(shot.string()) + " --window-size=1200,900",
           scratch_.path() / "compare-screenshot.out");
  if (HasFatalFailure()) return;
  EXPECT_EQ(read_bytes(shot).substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
}

}  // namespace
}  // namespace report_test
