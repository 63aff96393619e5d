/*
 * Turns a database's schema into sorted text lines and names the first line in which two such
 * lists differ. schema_shape() collects the rows of one UNION ALL query, and shape_difference()
 * subtracts two lists from each other in both directions. What ties them is the order of the
 * lines: the subtraction needs both lists sorted by std::string's operator<, which schema_shape()
 * leaves behind.
 */
#include "tools/qrxreport/archive/schema_shape.h"

#include <algorithm>
#include <iterator>

namespace qrxreport {
namespace {

// One line for each fact of the schema, read from sqlite_schema and the pragmas that describe
// tables and indexes. Names are quoted so that no two different schemas give the same lines.
constexpr const char* kShapeQuery = R"(
SELECT s.type || ' ' || quote(s.name) || ' on ' || quote(s.tbl_name)
FROM sqlite_schema s
UNION ALL
SELECT 'table ' || quote(t.name) || ': ' || t.type || ', ' || t.ncol || ' columns, rowid ' ||
       (NOT t.wr) || ', strict ' || t.strict
FROM pragma_table_list t WHERE t.schema = 'main'
UNION ALL
SELECT 'column ' || quote(s.name) || '.' || quote(c.name) || ': position ' || c.cid ||
       ', type ' || quote(c.type) || ', not null ' || c."notnull" || ', default ' ||
       quote(c.dflt_value) || ', key ' || c.pk || ', hidden ' || c.hidden
FROM sqlite_schema s, pragma_table_xinfo(s.name) c WHERE s.type = 'table'
UNION ALL
SELECT 'foreign key ' || quote(s.name) || ' ' || k.id || '.' || k.seq || ': ' || quote(k."from") ||
       ' references ' || quote(k."table") || '.' || quote(k."to") || ', on update ' ||
       k.on_update || ', on delete ' || k.on_delete || ', match ' || k.match
FROM sqlite_schema s, pragma_foreign_key_list(s.name) k WHERE s.type = 'table'
UNION ALL
SELECT 'index ' || quote(i.name) || ' of ' || quote(s.name) || ': unique ' || i."unique" ||
       ', origin ' || i.origin || ', partial ' || i.partial
FROM sqlite_schema s, pragma_index_list(s.name) i WHERE s.type = 'table'
UNION ALL
SELECT 'index column ' || quote(s.name) || ' ' || x.seqno || ': ' || x.cid || ' ' ||
       quote(x.name) || ', descending ' || x."desc" || ', collation ' || quote(x.coll) ||
       ', key ' || x.key
FROM sqlite_schema s, pragma_index_xinfo(s.name) x WHERE s.type = 'index'
ORDER BY 1)";

}  // namespace

bool schema_shape(const SqliteDb& db, std::vector<std::string>* lines, std::string* error) {
  Statement s(db, kShapeQuery);
  int status;
  while ((status = s.step()) == SQLITE_ROW) lines->push_back(s.text(0));
  // Rows read before a failure stay in `lines`, so the list is complete only when true is
  // returned.
  if (status != SQLITE_DONE) {
    *error = db.error_text();
    return false;
  }
  // This sorts the whole vector, including lines the caller already had in it, so pass an empty
  // one.
  std::sort(lines->begin(), lines->end());  // in the order that the comparison takes
  return true;
}

std::string shape_difference(const std::vector<std::string>& found,
                             const std::vector<std::string>& expected) {
  std::vector<std::string> extra, missing;
  // With found {a, b, d} and expected {a, c, d}, extra is {b} and missing is {c}.
  std::set_difference(found.begin(), found.end(), expected.begin(), expected.end(),
                      std::back_inserter(extra));
  std::set_difference(expected.begin(), expected.end(), found.begin(), found.end(),
                      std::back_inserter(missing));
  // A changed fact gives both an extra and a missing line. The found one wins, so a column whose
  // type differs is told as "has column ..." with the type it has now.
  if (!extra.empty()) return "has " + extra.front();
  if (!missing.empty()) return "lacks " + missing.front();
  return "";
}

}  // namespace qrxreport
