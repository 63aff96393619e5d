// An archive of schema version 1 with one drive's three runs, for the upgrade's tests.
#pragma once

namespace report_test {

// The schema of version 1, as the first archives were made, and its runs: run 3 first in time
// (one defect, one finding), then run 1 (four defects), then run 2 (five).
constexpr const char* kArchiveVersion1 = R"(
CREATE TABLE drives (id INTEGER PRIMARY KEY, model TEXT NOT NULL, serial TEXT NOT NULL,
                     UNIQUE (model, serial));
CREATE TABLE runs (id INTEGER PRIMARY KEY, drive_id INTEGER NOT NULL REFERENCES drives (id),
                   digest TEXT NOT NULL UNIQUE, run_at TEXT, records INTEGER NOT NULL,
                   sorted_keys INTEGER NOT NULL, agree INTEGER NOT NULL, source TEXT NOT NULL,
                   imported_at TEXT NOT NULL);
CREATE INDEX runs_by_drive ON runs (drive_id);
CREATE TABLE defects (run_id INTEGER NOT NULL REFERENCES runs (id) ON DELETE CASCADE,
                      lba INTEGER NOT NULL, PRIMARY KEY (run_id, lba)) WITHOUT ROWID;
CREATE TABLE findings (run_id INTEGER NOT NULL REFERENCES runs (id) ON DELETE CASCADE,
                       position INTEGER NOT NULL, file TEXT NOT NULL, text TEXT NOT NULL,
                       PRIMARY KEY (run_id, position)) WITHOUT ROWID;
PRAGMA application_id = 1364351058;
PRAGMA user_version = 1;
INSERT INTO drives VALUES (1, 'OLD MODEL', 'OLD1');
INSERT INTO runs VALUES (1, 1, 'digest-a', '2004-02-10 09:00:00', 4, 4, 1, 'a', 't');
INSERT INTO runs VALUES (2, 1, 'digest-b', '2004-02-17 09:00:00', 5, 5, 1, 'b', 't');
INSERT INTO runs VALUES (3, 1, 'digest-c', '2004-02-03 09:00:00', 1, 1, 0, 'c', 't');
INSERT INTO defects VALUES (1, 5), (1, 7), (1, 9), (1, 11), (2, 5), (2, 7), (2, 9), (2, 11),
                           (2, 13), (3, 5);
INSERT INTO findings VALUES (3, 1, 'sorted.bin', 'a finding');
)";

}  // namespace report_test
