// Where an archive lives, as the user wrote it and as it may be shown: an SQLite file's path, or a
// PostgreSQL connection URI whose password never reaches an output.
#pragma once

#include <string>

namespace qrxreport {

// A postgresql:// or postgres:// URI. "postgresql://" alone takes everything from libpq's
// environment (PGHOST, PGDATABASE, PGSERVICE, ~/.pgpass); anything else is an SQLite path.
bool is_postgres_uri(const std::string& where);

// `where` without its password: the URI's user:password@ becomes user@, and a password=
// parameter is dropped. An SQLite path is shown as it is.
std::string shown_connection(const std::string& where);

// `text` (a message that may quote the URI) with the URI's password, raw or percent-decoded,
// replaced by "***".
std::string without_password(const std::string& text, const std::string& where);

}  // namespace qrxreport
