/*
 * Serves an archive of runs as HTML pages over HTTP. serve_archive tries the archive once, sets up
 * the routes, binds, prints the address and then blocks in the listening loop. Each route calls a
 * method of one shared View, which checks the numbers in the request, takes its thread's archive
 * connection, loads the rows and answers with a page. A helper that fails has already written the
 * error response, so the handler just returns.
 */
#include "tools/qrxreport/serve/serve.h"

#include <httplib.h>

#include <memory>
#include <optional>

#include "tools/qrxreport/archive/archive.h"
#include "tools/qrxreport/archive/archive_view.h"
#include "tools/qrxreport/archive/connection_name.h"
#include "tools/qrxreport/serve/serve_pages.h"

namespace qrxreport {
namespace {

namespace http_status {
constexpr int kOk = 200;
constexpr int kBadRequest = 400;
constexpr int kNotFound = 404;
constexpr int kInternalError = 500;
constexpr int kUnavailable = 503;
}  // namespace http_status

// Ids and page numbers are at most this many digits: well within int64_t.
constexpr size_t kMostDigits = 15;
constexpr int kHighestPort = 65535;
// Requests a browser may send over one connection before the server closes it. Debian's library
// is built with a listen backlog of 5: clients that keep their connection need no new one.
constexpr size_t kKeepAliveRequests = 1000;

// The pages hold their style and nothing else: no script, nothing from elsewhere.
constexpr const char* kContentPolicy = "default-src 'none'; style-src 'unsafe-inline'";

std::optional<int64_t> positive_number(const std::string& text) {
  // The length limit comes before the arithmetic, so the multiplication below cannot overflow.
  // Leading zeros pass, so 007 is 7, but a sign, a space or a plain 0 gives none.
  if (text.empty() || text.size() > kMostDigits) return std::nullopt;
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value == 0) return std::nullopt;
  return value;
}

void answer(httplib::Response& res, int status, const std::string& html) {
  res.status = status;
  res.set_header("Content-Security-Policy", kContentPolicy);
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_content(html, "text/html; charset=utf-8");
}

// Goes through answer, so error pages carry the same headers as the others.
void refuse(httplib::Response& res, int status, const std::string& reason) {
  answer(res, status, error_page(status, reason));
}

// The page parameter: 1 when absent, none when it is not a positive number.
std::optional<size_t> page_of(const httplib::Request& req) {
  if (!req.has_param("page")) return 1;
  const std::optional<int64_t> page = positive_number(req.get_param_value("page"));
  if (!page) return std::nullopt;
  return static_cast<size_t>(*page);
}

// One const object serves all the server's threads at once. Its only member is not changed after
// construction; what belongs to a request stays in locals, and the connection is kept per thread.
class View {
 public:
  explicit View(std::string where) : where_(std::move(where)) {}

  void drives(const httplib::Request& req, httplib::Response& res) const {
    const std::optional<size_t> page = page_of(req);
    if (!page) return refuse(res, http_status::kBadRequest, "bad page number");
    std::string error;
    std::vector<DriveRow> rows;
    Archive* const archive = open(res);
    if (!archive) return;
    if (!drive_rows(archive, &rows, &error)) return unreadable(res, error);
    // Without a q parameter, get_param_value gives an empty string.
    answer(res, http_status::kOk, drives_page(rows, req.get_param_value("q"), *page));
  }

  void drive(const httplib::Request& req, httplib::Response& res) const {
    // The route lets only digits through, but 0 and numbers of more than 15 digits are still
    // refused here.
    const std::optional<int64_t> id = positive_number(req.matches[1]);
    const std::optional<size_t> page = page_of(req);
    if (!id || !page) return refuse(res, http_status::kBadRequest, "bad drive or page number");
    Archive* const archive = open(res);
    if (!archive) return;
    DriveRuns drive;
    bool found = false;
    std::string error;
    if (!drive_runs(archive, *id, &drive, &found, &error)) return unreadable(res, error);
    // Must come before runs.back() below, which needs at least one run.
    if (!found) return refuse(res, http_status::kNotFound, "no such drive");
    ArchivedRun latest;
    if (!archive->read_run(drive.runs.back().digest, &latest, &found, &error)) {
      return unreadable(res, error);
    }
    answer(res, http_status::kOk, drive_page(*id, drive, latest, *page));
  }

  void run(const httplib::Request& req, httplib::Response& res) const {
    const std::optional<int64_t> id = positive_number(req.matches[1]);
    if (!id) return refuse(res, http_status::kBadRequest, "bad run number");
    Archive* const archive = open(res);
    if (!archive) return;
    StoredRun stored;
    if (!read(archive, *id, &stored, res)) return;
    answer(res, http_status::kOk, run_page(stored));
  }

  void compare(const httplib::Request& req, httplib::Response& res) const {
    const std::optional<int64_t> old_id = positive_number(req.matches[1]);
    const std::optional<int64_t> new_id = positive_number(req.matches[2]);
    if (!old_id || !new_id) return refuse(res, http_status::kBadRequest, "bad run number");
    Archive* const archive = open(res);
    if (!archive) return;
    StoredRun old_run, new_run;
    // The second run is read only when the first succeeded, so the error already written for the
    // first is not overwritten.
    if (!read(archive, *old_id, &old_run, res) || !read(archive, *new_id, &new_run, res)) {
      return;
    }
    if (old_run.drive_id != new_run.drive_id) {
      return refuse(res, http_status::kBadRequest, "the two runs are of different drives");
    }
    answer(res, http_status::kOk, compare_page(old_run, new_run));
  }

 private:
  // Each of the server's threads keeps its connection from one request to the next, and opens
  // a new one after an error (the database server restarted, say).
  Archive* open(httplib::Response& res) const {
    // A reference to the thread's own slot, so the assignment below keeps the connection for later
    // requests.
    std::unique_ptr<Archive>& archive = thread_archive();
    std::string error;
    if (!archive) archive = open_archive(where_, ArchiveAccess::kRead, &error);
    if (!archive) unreadable(res, error);
    // The caller only borrows this pointer. A call to unreadable on the same thread destroys the
    // archive, so nothing may use the pointer after that.
    return archive.get();
  }

  static std::unique_ptr<Archive>& thread_archive() {
    thread_local std::unique_ptr<Archive> archive;
    return archive;
  }

  // True only when `stored` is filled; otherwise the response already holds the 503 or 404 page.
  bool read(Archive* archive, int64_t id, StoredRun* stored, httplib::Response& res) const {
    bool found = false;
    std::string error;
    if (!stored_run(archive, id, stored, &found, &error)) {
      unreadable(res, error);
      return false;
    }
    // A run that does not exist is no fault of the connection, which is kept.
    if (!found) refuse(res, http_status::kNotFound, "no such run");
    return found;
  }

  static void unreadable(httplib::Response& res, const std::string& error) {
    // Dropping the connection makes the next request on this thread open a new one. When opening
    // itself failed, the slot is already empty and this changes nothing.
    thread_archive().reset();
    refuse(res, http_status::kUnavailable, "the archive cannot be read: " + error);
  }

  std::string where_;
};

}  // namespace

bool parse_listen(const std::string& text, std::string* host, int* port, std::string* error) {
  // The last colon splits the text, so the host may hold colons itself: ::1:8080 gives host ::1
  // and port 8080.
  const size_t colon = text.rfind(':');
  const std::optional<int64_t> number =
      colon == std::string::npos ? std::nullopt : positive_number(text.substr(colon + 1));
  // Port 0 asks for any free port. It is recognised by itself because positive_number refuses
  // zero; 00 is not accepted.
  const bool any_port = colon != std::string::npos && text.substr(colon + 1) == "0";
  if (colon == std::string::npos || colon == 0 ||
      (!any_port && (!number || *number > kHighestPort))) {
    *error = "--listen takes HOST:PORT, given " + text;
    return false;
  }
  *host = text.substr(0, colon);
  *port = any_port ? 0 : static_cast<int>(*number);
  return true;
}

bool serve_archive(const std::string& where, const std::string& host, int port, std::ostream& out,
                   std::string* error) {
  // Opened only as a trial and closed at once, so that a wrong archive stops the start and does
  // not show first as an error page. The threads open their own connections later.
  if (!open_archive(where, ArchiveAccess::kRead, error)) return false;
  // The route handlers hold a reference to this, so it must outlive the listening loop below.
  const View view(where);
  httplib::Server server;
  server.set_keep_alive_max_count(kKeepAliveRequests);
  server.Get("/",
             [&](const httplib::Request& req, httplib::Response& res) { view.drives(req, res); });
  server.Get(R"(/drive/(\d+))",
             [&](const httplib::Request& req, httplib::Response& res) { view.drive(req, res); });
  server.Get(R"(/run/(\d+))",
             [&](const httplib::Request& req, httplib::Response& res) { view.run(req, res); });
  server.Get(R"(/compare/(\d+)/(\d+))",
             [&](const httplib::Request& req, httplib::Response& res) { view.compare(req, res); });
  // httplib calls this for the error answers of the handlers above as well. An empty body marks
  // those that have no page yet, so the reason given by refuse is kept.
  server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (res.body.empty())
      refuse(res, res.status, res.status == http_status::kNotFound ? "no such page" : "not served");
  });
  // Keeps an exception thrown while a page is made to that one request, and shows none of its
  // text.
  server.set_exception_handler(
      [](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        refuse(res, http_status::kInternalError, "the page could not be made");
      });
  // Binding is a step apart from listening, so that the line below can name the port actually
  // chosen when 0 was given.
  const int bound =
      port == 0 ? server.bind_to_any_port(host) : (server.bind_to_port(host, port) ? port : -1);
  if (bound < 0) {
    *error = "cannot listen on " + host + ":" + std::to_string(port);
    return false;
  }
  // The endl flushes the line, so a program reading it through a pipe learns the port before the
  // call below blocks.
  out << "qrxreport serve: " << shown_connection(where) << " on http://" << host << ":" << bound
      << "/" << std::endl;
  // Returns only once the server has stopped.
  if (!server.listen_after_bind()) {
    *error = "the server stopped";
    return false;
  }
  return true;
}

}  // namespace qrxreport
