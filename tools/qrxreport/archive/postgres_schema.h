// The archive's schema in PostgreSQL: the tables of archive_schema.h with PostgreSQL's types, and
// its application tag and schema version in a table of their own, archive_version.
#pragma once

#include <string>

#include "tools/qrxreport/archive/postgres_db.h"

namespace qrxreport {

// In a transaction of its own, under a lock that every qrxreport writing to the database takes,
// so that benches syncing at the same moment make the schema once: makes it in a database
// (schema) that holds no table yet. False, with the reason, for a database that holds other
// tables or an archive of another version; nothing is written to it then.
bool prepare_postgres_schema(PgConnection* db, std::string* error);

// True for an archive of the current version; nothing is written.
bool check_postgres_schema(PgConnection* db, std::string* error);

}  // namespace qrxreport
