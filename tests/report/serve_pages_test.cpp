// The web view's pages and its command line, without a server: what they make of text from a
// drive, of long lists and of the address to listen on. The pages served over HTTP by both back
// ends are tested in tests/postgres.
#include <gtest/gtest.h>

#include <string>

#include "tools/qrxreport/serve/serve.h"
#include "tools/qrxreport/serve/serve_pages.h"

namespace {

using namespace qrxreport;

// Matches may overlap, since each search resumes one character after the last hit. `part` must not
// be empty, or every position would count as a match.
size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(QrxreportServePages, TextFromADriveIsEscapedOnEveryPage) {
  // The lone byte 0xE9 at the end is not valid UTF-8, so the pages must show it as the character
  // reference &#xE9; instead of passing it through.
  const std::string model = "<script>alert(1)</script>\xe9";
  const std::string serial = "A&B\"<i>'";
  const std::string model_shown = "&lt;script&gt;alert(1)&lt;/script&gt;&#xE9;";
  const std::string serial_shown = "A&amp;B&quot;&lt;i&gt;&#39;";
  RunHistory history;
  history.run = 7;
  history.distinct_defects = 2;
  StoredRun stored;
  stored.drive_id = 3;
  stored.history = history;
  stored.run.model = model;
  stored.run.serial = serial;
  stored.run.lbas = {5, 4194304};
  stored.run.findings = {{"defect.txt", "defect.txt, line 2: <b>bold</b>"}};
  stored.run.source = "/runs/<img>";
  const DriveRuns drive{model, serial, {history}};
  // The search text "<sc" is the start of the model, so the drive stays in the filtered list and
  // the search itself is also put to the escaping test.
  const std::string pages[] = {
      drives_page({DriveRow{3, model, serial, 1, "2026-12-01 09:00:00", 2, std::nullopt}}, "<sc",
                  1),
      drive_page(3, drive, stored.run, 1),
      run_page(stored),
      compare_page(stored, stored),
  };
  // Each of the four pages must show the model escaped, so a page that merely left it out would
  // fail too.
  for (const std::string& page : pages) {
    EXPECT_EQ(page.find("<script>"), std::string::npos) << page;
    EXPECT_EQ(page.find("<i>"), std::string::npos) << page;
    EXPECT_NE(page.find(model_shown), std::string::npos) << page;
  }
  EXPECT_NE(pages[0].find(serial_shown), std::string::npos);
  // The search text comes back inside a quoted attribute, where an unescaped quote would end the
  // value early.
  EXPECT_NE(pages[0].find("value=\"&lt;sc\""), std::string::npos);
  EXPECT_NE(pages[2].find("&lt;b&gt;bold&lt;/b&gt;"), std::string::npos);
  EXPECT_NE(pages[2].find("/runs/&lt;img&gt;"), std::string::npos);
  EXPECT_NE(pages[2].find("class=\"status disagree\""), std::string::npos);
}

TEST(QrxreportServePages, LongListsArePagedAndSearched) {
  std::vector<DriveRow> drives;
  // Serials run from SERIAL1000 to SERIAL1119. With the odd drive added below there are 121 rows:
  // two full pages of 50 and a third of 21.
  for (int k = 0; k < 120; ++k) {
    drives.push_back({k + 1, "MODEL", "SERIAL" + std::to_string(1000 + k), 1, {}, 0, {}});
  }
  drives.push_back({500, "Other Maker", "XYZ", 1, {}, 0, {}});
  const std::string row = "<tr><td class=\"mono\">";
  struct Case {
    std::string search;
    size_t page, rows;
    const char* pager;
  };
  // A page past the end is shown empty under its own number, not moved to the last page.
  // "serial11" finds SERIAL1100 to SERIAL1119, 20 rows, whatever the case. A search without hits
  // still counts as one page.
  const Case cases[] = {
      {"", 1, kRowsPerPage, "Page 1 of 3"},
      {"", 3, 21, "Page 3 of 3"},
      {"", 9, 0, "Page 9 of 3"},
      {"serial11", 1, 20, "Page 1 of 1"},
      {"oTHER mAKER", 1, 1, "Page 1 of 1"},
      {"nothing", 1, 0, "Page 1 of 1"},
  };
  for (const Case& c : cases) {
    const std::string page = drives_page(drives, c.search, c.page);
    EXPECT_EQ(count(page, row), c.rows) << c.search << " " << c.page;
    EXPECT_NE(page.find(c.pager), std::string::npos) << c.search << " " << c.page;
  }
  // No drive matches this search, so there is one page and no link to a next one.
  const std::string first = drives_page(drives, "a b&c", 1);
  EXPECT_EQ(first.find("id=\"next\""), std::string::npos);
  const std::string middle = drives_page(drives, "", 2);
  EXPECT_NE(middle.find("href=\"/?q=&amp;page=1\""), std::string::npos);
  EXPECT_NE(middle.find("href=\"/?q=&amp;page=3\""), std::string::npos);
  // The byte 0xFF must become %FF, which a sign-extended char would not give.
  EXPECT_EQ(url_encoded("a b&c=\xff/"), "a%20b%26c%3D%FF%2F");
}

TEST(QrxreportServePages, ListenAddresses) {
  struct Case {
    const char* text;
    bool good;
    const char* host;
    int port;
  };
  const Case cases[] = {
      {"127.0.0.1:8080", true, "127.0.0.1", 8080},
      {"0.0.0.0:0", true, "0.0.0.0", 0},
      {"localhost:65535", true, "localhost", 65535},
      {"127.0.0.1:65536", false, "", 0},
      {"127.0.0.1", false, "", 0},
      {":8080", false, "", 0},
      {"127.0.0.1:", false, "", 0},
      {"127.0.0.1:80x", false, "", 0},
      {"127.0.0.1:-1", false, "", 0},
  };
  for (const Case& c : cases) {
    std::string host, error;
    // Starts at -1 so that the case with port 0 passes only if the parser really stores the port.
    int port = -1;
    EXPECT_EQ(parse_listen(c.text, &host, &port, &error), c.good) << c.text;
    if (c.good) {
      EXPECT_EQ(host, c.host);
      EXPECT_EQ(port, c.port);
    } else {
      // A refusal must quote the address as given; host and port are not checked then.
      EXPECT_NE(error.find(c.text), std::string::npos) << error;
    }
  }
}

}  // namespace
