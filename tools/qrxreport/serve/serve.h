// `qrxreport serve DB`: a read-only web view of an archive over HTTP.
#pragma once

#include <ostream>
#include <string>

namespace qrxreport {

// The address serve listens on unless told otherwise.
constexpr const char* kDefaultListen = "127.0.0.1:8080";

// HOST:PORT; false, with the reason, for anything else. Port 0 takes a free port.
bool parse_listen(const std::string& text, std::string* host, int* port, std::string* error);

// Checks that `where` is an archive, listens on `host`:`port` and answers until it is stopped:
// one line on `out` once it listens ("... listening on http://HOST:PORT/"). Every request reads
// the archive through a connection of its own and writes nothing. False, with the reason, when
// the archive cannot be read or the address cannot be bound.
bool serve_archive(const std::string& where, const std::string& host, int port, std::ostream& out,
                   std::string* error);

}  // namespace qrxreport
