// The summary, the JSON document, the HTML page with its map, the command line and the exit
// status, on hand-made runs.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/report/damage_cases.h"
#include "tests/report/log_fixture.h"
#include "tests/support/test_backend.h"
#include "tools/qrxreport/check/checks.h"
#include "tools/qrxreport/render/html_report.h"
#include "tools/qrxreport/render/json_report.h"
#include "tools/qrxreport/report_options.h"
#include "tools/qrxreport/report_run.h"
#include "tools/qrxreport/check/summary.h"
#include "tools/qrxreport/render/summary_text.h"
#include "tools/qrxreport/render/zone_map.h"

namespace report_test {
namespace {

namespace fs = std::filesystem;
// Sectors in one zone, 2097152, the same number the summary prints; multiples of it below are the
// first LBA of a zone.
constexpr uint64_t kZone = uint64_t{1} << 21;

// Gives each test its own scratch directory with the run's files in `defects` below it, and runs
// the tool inside the test process. Pages and links can so be placed beside the run's folder
// without becoming part of it.
class QrxreportOutput : public ::testing::Test {
 protected:
  void write(const FixtureRun& run) { write_files(dir(), render(run)); }
  void write_base() {
    FixtureRun run;
    run.records = base_records();
    write(run);
  }
  // For tests that call the checks or the page renderer directly. It reads the folder as it is at
  // the call, so any damage has to be written first.
  qrxreport::LogFiles files() const {
    qrxreport::LogFiles f;
    std::string error;
    EXPECT_TRUE(qrxreport::read_log_files(dir().string(), &f, &error)) << error;
    return f;
  }
  // Parses `args` as a command line and runs the report, returning its exit status. The arguments
  // must parse, or the test fails here; refused command lines are tried in CommandLines. `out`
  // must not be null and is replaced on each call, not appended to; `err` may be left out.
  int run(std::vector<std::string> args, std::string* out, std::string* err = nullptr) {
    std::vector<const char*> argv = {"qrxreport"};
    // The pointers refer to the strings in `args`, which is held by value and so outlives both
    // calls below.
    for (const std::string& a : args) argv.push_back(a.c_str());
    qrxreport::ReportOptions options;
    std::string error;
    EXPECT_TRUE(qrxreport::parse_report_options(static_cast<int>(argv.size()), argv.data(),
                                                &options, &error))
        << error;
    std::ostringstream o, e;
    const int status = qrxreport::run_report(options, o, e);
    *out = o.str();
    if (err != nullptr) *err = e.str();
    return status;
  }
  fs::path dir() const { return scratch_.path() / "defects"; }
  test_support::ScratchDir scratch_;
};

TEST_F(QrxreportOutput, SummaryOfARun) {
  write_base();
  std::string out;
  EXPECT_EQ(run({dir().string()}, &out), 0);
  // The zones count distinct defects, not records: 3 + 2 + 1 = 6 of the 7 records. They stand by
  // falling count, which puts zone 2048 before zone 145. A zone's range follows from its number:
  // 145 * 2097152 = 304087040, and the last LBA is 2097151 further on.
  EXPECT_EQ(out, "qrxreport: " + dir().string() +
                     "\n"
                     "Drive model:       \"FIXTURE DRIVE MODEL\"\n"
                     "Drive serial:      \"FX123456\"\n"
                     "Run:               2004-02-03 09:05:07\n"
                     "Records:           7\n"
                     "Distinct defects:  6\n"
                     "Repeated records:  1\n"
                     "Sorted keys:       5\n"
                     "Lowest LBA:        5 (0x000000000005)\n"
                     "Highest LBA:       4295033087 (0x0001000100FF)\n"
                     "Busiest 1 GB zones (2097152 sectors each):\n"
                     "  zone 0 (LBA 0 to 2097151): 3 defects\n"
                     "  zone 2048 (LBA 4294967296 to 4297064447): 2 defects\n"
                     "  zone 145 (LBA 304087040 to 306184191): 1 defect\n"
                     "Findings: none, all five files agree.\n");
}

// The damage builds up over three runs of one folder: intact gives 0, a changed key 1, a missing
// file 2. In the last run sorted.bin is still wrong, yet the unreadable file decides the status.
TEST_F(QrxreportOutput, ExitStatusTellsAgreementFindingsAndUnreadableFiles) {
  write_base();
  std::string out, err;
  EXPECT_EQ(run({dir().string()}, &out), 0);

  std::string bin = read_bytes(dir() / "sorted.bin");
  // Byte 6 lies in the second four-byte key and holds its lowest digits, so the key turns from
  // 00000010 into 00000011.
  bin[6] = 0x11;
  write_bytes(dir() / "sorted.bin", bin);
  EXPECT_EQ(run({dir().string()}, &out), 1);
  EXPECT_NE(out.find("Findings: 1\n  sorted.bin, offset 6: sorted key 2: expected 00000010, "
                     "found 00000011\n"),
            std::string::npos)
      << out;

  fs::remove(dir() / "defect.txt");
  EXPECT_EQ(run({dir().string()}, &out, &err), 2);
  // With a file unreadable there is no partial summary: standard output stays empty and the cause
  // goes to standard error alone.
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "qrxreport: cannot read " + (dir() / "defect.txt").string() + ": no such file\n");
}

TEST_F(QrxreportOutput, JsonDocumentHoldsSummaryAndFindings) {
  FixtureRun r;
  r.records = base_records();
  r.model = "Q\"uo\\te <b>&\x01\xE9";
  write(r);
  std::string bin = read_bytes(dir() / "sorted.bin");
  bin[6] = 0x11;
  write_bytes(dir() / "sorted.bin", bin);
  std::string out;
  EXPECT_EQ(run({dir().string(), "--json"}, &out), 1);
  // Each part is searched for by itself, so the order of separate parts is not checked, only the
  // order within one. The serial keeps its padding in `serial` and loses it in `serial_trimmed`.
  // The step counts add up to the records: 1 + 2 + 2 + 2 = 7.
  for (const std::string& part : {
           std::string("\"tool\": \"qrxreport\""),
           std::string("\"format_version\": 2"),
           std::string("\"agree\": false"),
           std::string("\"exit_status\": 1"),
           std::string("\"drive\": {\"model\": \"Q\\\"uo\\\\te <b>&\\u0001\\u00E9\", "
                       "\"serial\": \"FX123456            \", \"model_trimmed\": "
                       "\"Q\\\"uo\\\\te <b>&\\u0001\\u00E9\", \"serial_trimmed\": \"FX123456\"}"),
           std::string("\"run\": {\"date\": \"2004-02-03\", \"time\": \"09:05:07\"}"),
           std::string("\"records\": 7"),
           std::string("\"distinct_defects\": 6"),
           std::string("\"repeated_records\": 1"),
           std::string("\"sorted_keys\": 5"),
           // A run of few records and no run record: nothing left out, the verdict its findings.
           std::string("\"verdict\": \"findings\""),
           std::string("\"complete\": true,\n  \"unsorted_records\": 0,\n"
                       "  \"defect_dft_left_out\": false,\n  \"left_out\": [],\n"
                       "  \"run_record\": null,\n"),
           std::string("\"lowest_lba\": 5"),
           std::string("\"highest_lba\": 4295033087"),
           std::string("\"sectors_per_zone\": 2097152"),
           std::string("\"busiest_zones\": [{\"zone\": 0, \"first_lba\": 0, \"defects\": 3}, "
                       "{\"zone\": 2048, \"first_lba\": 4294967296, \"defects\": 2}, "
                       "{\"zone\": 145, \"first_lba\": 304087040, \"defects\": 1}]"),
           std::string("\"steps\": [{\"step\": 1, \"records\": 1}, {\"step\": 2, \"records\": 2}, "
                       "{\"step\": 3, \"records\": 2}, {\"step\": 7, \"records\": 2}]"),
           std::string("{\"file\": \"sorted.bin\", \"where\": \"offset\", \"position\": 6, "
                       "\"column\": 0, \"subject\": \"sorted key 2\", \"expected\": "
                       "\"00000010\", \"found\": \"00000011\", \"text\": \"sorted.bin, offset 6: "
                       "sorted key 2: expected 00000010, found 00000011\"}"),
       }) {
    EXPECT_NE(out.find(part), std::string::npos) << part << "\nin\n" << out;
  }
  // The whole document is printable ASCII plus newlines, so a raw 0x01 or 0xE9 from the model
  // would be caught here wherever it appeared.
  for (unsigned char c : out) EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << int{c};
}

TEST_F(QrxreportOutput, JsonOfARunWithoutDefects) {
  // A default run has no records. Its lowest and highest LBA are null rather than 0, because 0 is
  // itself a sector number, and five files that agree on nothing found still end with status 0.
  write(FixtureRun{});
  std::string out;
  EXPECT_EQ(run({dir().string(), "--json"}, &out), 0);
  for (const char* part : {"\"agree\": true", "\"lowest_lba\": null", "\"highest_lba\": null",
                           "\"busiest_zones\": []", "\"findings\": []"}) {
    EXPECT_NE(out.find(part), std::string::npos) << part;
  }
}

TEST_F(QrxreportOutput, PageIsSelfContainedAndEscapesDriveText) {
  FixtureRun r;
  r.records = base_records();
  // Text that would become markup if copied as it is. The page must show the control byte as the
  // visible text \x01 and 0xE9 as a character reference.
  r.model = "<script>alert('x')</script>&\"\x01\xE9";
  write(r);
  std::string out;
  const std::string page_path = (scratch_.path() / "page.html").string();
  // A capacity of 3000 zones reaches past zone 2048, the highest with a defect, and still gives
  // every zone a cell of its own.
  EXPECT_EQ(
      run({dir().string(), "--html", page_path, "--capacity", std::to_string(3000 * kZone)}, &out),
      0);
  const std::string page = read_bytes(page_path);
  EXPECT_TRUE(page.starts_with("<!DOCTYPE html>"));
  EXPECT_NE(page.find("&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;&amp;&quot;\\x01&#xE9;"),
            std::string::npos);
  // The first entry also proves that the model's tag did not get through. The last, a bare //,
  // catches an address of any scheme, so the page can't even mention one.
  for (const char* outside : {"<script", "<link", "src=", "href=", "@import", "url(http", "//"}) {
    EXPECT_EQ(page.find(outside), std::string::npos) << outside;
  }
  // Zones without defects are drawn too, hence one rectangle for each of the 3000.
  EXPECT_EQ(count_of(page, "<rect class=\"zone\""), 3000u);
  EXPECT_NE(page.find("data-zone=\"0\" data-zones=\"1\" data-count=\"3\""), std::string::npos);
  EXPECT_NE(page.find("data-zone=\"2048\" data-zones=\"1\" data-count=\"2\""), std::string::npos);
  // One bar for each step that has records, here 1, 2, 3 and 7; the steps between get none.
  EXPECT_EQ(count_of(page, "<rect class=\"step-bar\""), 4u);
  EXPECT_NE(page.find("data-step=\"7\" data-count=\"2\""), std::string::npos);
  // Equal keys stay separate entries in the list, neither merged nor dropped.
  EXPECT_NE(page.find("<li>000100FF</li>\n<li>000100FF</li>\n<li>12345678</li>"),
            std::string::npos);
  EXPECT_NE(page.find("All five files agree."), std::string::npos);
}

TEST_F(QrxreportOutput, PageListsFindings) {
  write_base();
  std::string bin = read_bytes(dir() / "sorted.bin");
  bin[6] = 0x11;
  write_bytes(dir() / "sorted.bin", bin);
  const qrxreport::LogFiles f = files();
  // Built without run(), from the same three inputs the page needs: summary, findings and an
  // optional capacity, here none.
  const std::string page =
      qrxreport::html_report(qrxreport::summarize(f), qrxreport::check_log(f), std::nullopt);
  EXPECT_NE(page.find("1 finding: the files disagree."), std::string::npos);
  EXPECT_NE(page.find("<li>sorted.bin, offset 6: sorted key 2: expected 00000010, found "
                      "00000011</li>"),
            std::string::npos);
}

// The map covers whichever is larger, the zones of the capacity, rounded up, or those up to the
// highest defect. Up to 16384 zones get a cell each; beyond that cells hold several zones, and the
// last may be only partly filled: 16385 zones at two to a cell make 8193 cells.
TEST_F(QrxreportOutput, MapReachesTheCapacityOrTheHighestDefect) {
  qrxreport::Summary s;
  // Seven sectors into zone 5, so the map needs at least six zones, 0 to 5, even if the capacity
  // ends at zone 2.
  s.highest_lba = 5 * kZone + 7;
  s.zones = {{0, 2}, {5, 1}};
  const struct {
    const char* name;
    std::optional<uint64_t> capacity;
    // For the 48-bit case: 2^48 / 2^21 = 2^27 zones, and 2^27 / 16384 = 8192 zones to a cell.
    uint64_t zones, per_cell, cells;
  } cases[] = {
      {"highest defect", std::nullopt, 6, 1, 6},
      {"capacity of whole zones", 40 * kZone, 40, 1, 40},
      {"capacity into a zone", 40 * kZone + 1, 41, 1, 41},
      {"defect beyond the capacity", 2 * kZone, 6, 1, 6},
      {"largest map of single zones", 16384 * kZone, 16384, 1, 16384},
      {"one zone more: two to a cell", 16385 * kZone, 16385, 2, 8193},
      {"48-bit capacity", uint64_t{1} << 48, uint64_t{1} << 27, 8192, 16384},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const qrxreport::ZoneMap map = qrxreport::make_zone_map(s, c.capacity);
    EXPECT_EQ(map.zones, c.zones);
    EXPECT_EQ(map.zones_per_cell, c.per_cell);
    // Stops the test on a wrong size, since the cells are indexed next.
    ASSERT_EQ(map.cells.size(), c.cells);
    // Zones 0 and 5 share a cell once cells span more than five zones.
    const bool shared = c.per_cell > 5;
    EXPECT_EQ(map.cells[0], shared ? 3u : 2u);
    // Zone 5 lies in cell 5 / per_cell: cell 5 with single zones, cell 2 with two to a cell, and
    // cell 0 with 8192, where its one defect joins zone 0's two.
    EXPECT_EQ(map.cells[5 / c.per_cell], shared ? 3u : 1u);
    EXPECT_EQ(map.busiest, shared ? 3u : 2u);
    EXPECT_EQ(count_of(qrxreport::zone_map_svg(map), "<rect class=\"zone\""), c.cells);
  }
  // Without any defect or capacity the map still has one cell, holding 0, so there is always
  // something to draw.
  EXPECT_EQ(qrxreport::make_zone_map(qrxreport::Summary{}, std::nullopt).cells,
            std::vector<uint64_t>{0});
}

// Reads the colours back out of the SVG: the legend gives the fill of each level, then each cell's
// fill must be the one of the level that cell_level finds for its count.
TEST(QrxreportMapLevels, ThePageColoursCellsByTheConsolesLevels) {
  const struct {
    const char* name;
    // The dense case sits on the edges of the levels. A ninth of 4500 is 500, so 500 is still
    // level 1, 501 is level 2 and 2500 is the top of level 5. The legend shows all nine levels,
    // also those without a cell.
    std::vector<qrxreport::ZoneCount> zones;
    std::vector<std::string> swatches;  // the legend's, one a level
  } cases[] = {
      {"no cell over nine: a level a count",
       {{0, 1}, {1, 2}, {2, 3}},
       {"1 defect", "2 defects", "3 defects"}},
      {"a dense log: ninths of the busiest cell",
       {{0, 4500}, {1, 2500}, {2, 500}, {3, 501}, {4, 1}},
       {"1 to 500 defects", "501 to 1000 defects", "1001 to 1500 defects", "1501 to 2000 defects",
        "2001 to 2500 defects", "2501 to 3000 defects", "3001 to 3500 defects",
        "3501 to 4000 defects", "4001 to 4500 defects"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    qrxreport::Summary s;
    s.zones = c.zones;
    // The first sector of the last zone listed. The zones must run from 0 without a gap and in
    // order, so that the map has exactly as many cells as the case has zones.
    s.highest_lba = c.zones.back().zone * kZone;
    const qrxreport::ZoneMap map = qrxreport::make_zone_map(s, std::nullopt);
    const std::string svg = qrxreport::zone_map_svg(map);
    std::vector<std::string> titles;
    std::map<uint64_t, std::string> fills;  // a level's fill, the same wherever it is drawn
    // Depends on the order of the attributes, fill before data-level, with the title directly
    // after; [^>]* keeps a match inside one tag. A change to the SVG's layout has to be followed
    // here.
    const std::regex swatch(
        "<rect class=\"scale\"[^>]* fill=\"(#[0-9a-f]{6})\" "
        "data-level=\"(\\d+)\"><title>([^<]*)</title>");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), swatch);
         it != std::sregex_iterator(); ++it) {
      titles.push_back((*it)[3]);
      fills[std::stoull((*it)[2])] = (*it)[1];
    }
    EXPECT_EQ(titles, c.swatches);
    const std::regex cell(
        "<rect class=\"zone\"[^>]* fill=\"(#[0-9a-f]{6})\" data-zone=\"\\d+\" data-zones=\"1\" "
        "data-count=\"(\\d+)\"");
    // Counted because a pattern that matches nothing would skip the loop and its comparisons
    // without a failure.
    size_t cells = 0;
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), cell); it != std::sregex_iterator();
         ++it, ++cells) {
      const uint64_t level = qrxreport::cell_level(std::stoull((*it)[2]), map.busiest);
      // A level missing from the legend yields an empty string here, which no cell's fill equals,
      // so that fails too.
      EXPECT_EQ((*it)[1], fills[level]) << "a cell of " << (*it)[2] << " defects";
    }
    EXPECT_EQ(cells, c.zones.size());
  }
}

// For a refused command line only the error text is compared; the other columns of such a row are
// fillers. The capacity is tried just outside both ends of its range: 0, and 281474976710657,
// which is 2^48 + 1.
TEST(QrxreportOptions, CommandLines) {
  const struct {
    // Without the program's name, which is put in front as argv[0] below.
    std::vector<const char*> args;
    bool ok;
    std::string dir, html, error;
    bool json;
    std::optional<uint64_t> capacity;
  } cases[] = {
      {{}, true, "./defects", "", "", false, std::nullopt},
      {{"run7", "--json"}, true, "run7", "", "", true, std::nullopt},
      {{"--html", "p.html", "--capacity", "156301488"},
       true,
       "./defects",
       "p.html",
       "",
       false,
       156301488},
      {{"--capacity", "0"},
       false,
       "",
       "",
       "--capacity '0' is not a sector count from 1 to 2^48",
       false,
       std::nullopt},
      {{"--capacity", "12x"},
       false,
       "",
       "",
       "--capacity '12x' is not a sector count from 1 to 2^48",
       false,
       std::nullopt},
      {{"--capacity", "281474976710657"},
       false,
       "",
       "",
       "--capacity '281474976710657' is not a sector count from 1 to 2^48",
       false,
       std::nullopt},
      {{"--html"}, false, "", "", "--html needs a value", false, std::nullopt},
      {{"--colour"}, false, "", "", "unknown option --colour", false, std::nullopt},
      {{"a", "b"}, false, "", "", "more than one directory given", false, std::nullopt},
      // Not the current directory, nor no page at all.
      {{""}, false, "", "", "an empty path names no file", false, std::nullopt},
      {{"--html", ""}, false, "", "", "--html: an empty path names no file", false, std::nullopt},
  };
  for (const auto& c : cases) {
    std::vector<const char*> argv = {"qrxreport"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    // Fresh for each case, so the defaults, such as ./defects, can't be left over from the case
    // before.
    qrxreport::ReportOptions o;
    std::string error;
    const bool ok =
        qrxreport::parse_report_options(static_cast<int>(argv.size()), argv.data(), &o, &error);
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args.front());
    // The two outcomes are checked differently from here on, so a wrong one ends the test.
    ASSERT_EQ(ok, c.ok);
    if (!ok) {
      EXPECT_EQ(error, c.error);
      continue;
    }
    EXPECT_EQ(o.dir, c.dir);
    EXPECT_EQ(o.html_path, c.html);
    EXPECT_EQ(o.json, c.json);
    EXPECT_EQ(o.capacity_sectors, c.capacity);
  }
}

TEST_F(QrxreportOutput, PageThatCannotBeWrittenEndsWithStatusTwo) {
  write_base();
  std::string out, err;
  // The parent directory does not exist, and the tool is expected to report that rather than
  // create it.
  const std::string path = (scratch_.path() / "no-such-dir" / "page.html").string();
  EXPECT_EQ(run({dir().string(), "--html", path}, &out, &err), 2);
  EXPECT_EQ(err, "qrxreport: cannot write " + path + ": No such file or directory\n");
}

// The page may name an input by its plain path, by a path with a dot in it, through a symbolic
// link or through a hard link. Comparing path strings would miss the last three, and a hard link
// has no target to follow, so the file itself has to be recognised.
TEST_F(QrxreportOutput, APageInThePlaceOfAFileItReadsIsRefusedAndTheFileKept) {
  write_base();
  fs::create_symlink(dir() / "defect.txt", scratch_.path() / "link-to-defect.txt");
  fs::create_hard_link(dir() / "sorted.bin", scratch_.path() / "hard-link-to-sorted.bin");
  write_bytes(dir() / "qrxlog-run.json", "{}\n");  // a run record is read too
  const struct {
    std::string page;
    std::string input;
  } cases[] = {
      {(dir() / "qrxlog-run.json").string(), "qrxlog-run.json"},
      {(dir() / "defect.bin").string(), "defect.bin"},
      {(dir() / "." / "defect.dft").string(), "defect.dft"},
      {(scratch_.path() / "link-to-defect.txt").string(), "defect.txt"},
      {(scratch_.path() / "hard-link-to-sorted.bin").string(), "sorted.bin"},
  };
  for (const auto& c : cases) {
    // Taken before the run and compared after it: the refusal has to come before the page is
    // opened for writing, as that could already empty the input.
    const std::string before = read_bytes(dir() / c.input);
    std::string out, err;
    EXPECT_EQ(run({dir().string(), "--html", c.page}, &out, &err), 2) << c.page;
    // The refusal comes before any report, so no summary is printed.
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "qrxreport: the page " + c.page + " would overwrite " +
                       (dir() / c.input).string() + ", which it reads\n");
    EXPECT_EQ(read_bytes(dir() / c.input), before) << c.page;
  }
  // A page beside the files, new or already there, is written.
  fs::remove(dir() / "qrxlog-run.json");
  // The name stands twice on purpose: the first pass creates the page, the second writes over it,
  // which is allowed because the report does not read it.
  for (const char* name : {"page.html", "page.html"}) {
    std::string out;
    EXPECT_EQ(run({dir().string(), "--html", (dir() / name).string()}, &out), 0);
    EXPECT_NE(read_bytes(dir() / name).find("<svg"), std::string::npos);
  }
}

TEST_F(QrxreportOutput, AFileThatCannotBeLookedAtIsReportedWithItsCause) {
  write_base();
  // The name has to be free first, as creating a link over an existing file fails.
  fs::remove(dir() / "sorted.txt");
  fs::create_symlink("sorted.txt", dir() / "sorted.txt");  // a link to itself
  std::string out, err;
  EXPECT_EQ(run({dir().string()}, &out, &err), 2);
  // The name exists but can't be resolved, so the system's own cause is shown and not "no such
  // file", which is kept for a name that is absent.
  EXPECT_EQ(err, "qrxreport: cannot read " + (dir() / "sorted.txt").string() +
                     ": Too many levels of symbolic links\n");
}

}  // namespace
}  // namespace report_test
