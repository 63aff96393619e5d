// An archive of schema version 2 with one drive's two runs, for the upgrade's tests.
#pragma once

namespace report_test {

// The schema of version 2, as archives were made before runs kept what they left out, and its
// runs: run 1 of five defects, then run 2 of a log beyond the key table (12001 records, 12000
// keys sorted, so no defect.dft either).
constexpr const char* kArchiveVersion2 = R"(
CREATE TABLE drives (id INTEGER PRIMARY KEY, model TEXT NOT NULL, serial TEXT NOT NULL,
                     UNIQUE (model, serial));
CREATE TABLE runs (id INTEGER PRIMARY KEY, drive_id INTEGER NOT NULL REFERENCES drives (id),
                   digest TEXT NOT NULL UNIQUE, run_at TEXT, records INTEGER NOT NULL,
                   sorted_keys INTEGER NOT NULL, agree INTEGER NOT NULL, source TEXT NOT NULL,
                   imported_at TEXT NOT NULL, distinct_defects INTEGER NOT NULL DEFAULT 0,
                   new_defects INTEGER);
CREATE INDEX runs_in_time_order ON runs (drive_id, run_at, id);
CREATE TABLE defects (run_id INTEGER NOT NULL REFERENCES runs (id) ON DELETE CASCADE,
                      lba INTEGER NOT NULL, PRIMARY KEY (run_id, lba)) WITHOUT ROWID;
CREATE TABLE findings (run_id INTEGER NOT NULL REFERENCES runs (id) ON DELETE CASCADE,
                       position INTEGER NOT NULL, file TEXT NOT NULL, text TEXT NOT NULL,
                       PRIMARY KEY (run_id, position)) WITHOUT ROWID;
PRAGMA application_id = 1364351058;
PRAGMA user_version = 2;
INSERT INTO drives VALUES (1, 'OLD MODEL', 'OLD2');
INSERT INTO runs VALUES (1, 1, 'digest-a', '2004-02-10 09:00:00', 5, 5, 1, 'a', 't', 5, NULL);
INSERT INTO runs VALUES (2, 1, 'digest-b', '2004-02-17 09:00:00', 12001, 12000, 1, 'b', 't', 2, 1);
INSERT INTO defects VALUES (1, 5), (1, 7), (1, 9), (1, 11), (1, 13), (2, 5), (2, 15);
)";

}  // namespace report_test
