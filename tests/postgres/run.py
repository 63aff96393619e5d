#!/usr/bin/env python3
"""qrxreport's archive on a real PostgreSQL server: sticks synced into it, eight syncs at once, the
server killed in the middle of a sync, the refusals, and history alike on both back ends.

Usage: tests/postgres/run.py --build build/release --work DIR"""

import argparse
import os
import pathlib
import re
import shutil
import http.client
import signal
import time
import urllib.error
import urllib.parse
import urllib.request
import sqlite3
import subprocess
import sys
import unittest
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import server as pg  # noqa: E402

ARGS = None
SERVER = None
# The roles the tests log in as: the shop's owner of its archive, and one that may only read.
SHOP = "shop"
VIEWER = "viewer"
SHOP_PASSWORD = None
VIEWER_PASSWORD = None
CONCURRENT_SYNCS = 8
# Runs in the stick that is synced while the server is killed: enough for the sync to be under
# way when the kill comes.
BIG_STICK_RUNS = 300
# Each of its later runs adds as many defects, so that storing its defects takes most of a run's
# time, and a kill lands within a run's transaction.
GROWN_RUN_NEW_DEFECTS = 3000
KILLS = 4
RUNS_BETWEEN_KILLS = 20
SYNC_TIMEOUT_S = 120
# Runs of the three drives that eight sticks, each with a quarter of them, sync at once.
CONCURRENT_RUNS = 200

# The drives of the fixture: serial, then each run's date and how many defects it adds.
DRIVES = [
    ("SHOP0001", [("2026-10-01", 30), ("2026-11-02", 4), ("2026-12-07", 9)]),
    ("SHOP0002", [("2026-09-15", 12), ("2026-12-01", 1)]),
    ("SHOP0003 ", [("2026-12-20", 50)]),  # a serial with a trailing blank, as drives pad it
]


def exe(name):
    return os.path.join(ARGS.build, name)


def qrxreport(*args, check_status=None):
    done = subprocess.run([exe("tools/qrxreport/qrxreport"), *args], capture_output=True,
                          text=True, timeout=SYNC_TIMEOUT_S, check=False)
    if check_status is not None and done.returncode != check_status:
        raise AssertionError(f"qrxreport {args}: status {done.returncode}\n{done.stdout}"
                             f"{done.stderr}")
    return done


def make_runs(work):
    """The run directories of every drive's runs, from qrxsim on images of growing defect logs."""
    runs = []
    for d, (serial, dated) in enumerate(DRIVES):
        lbas = []
        for r, (date, added) in enumerate(dated):
            lbas += [1000003 * (len(lbas) + k) + 7 * d for k in range(added)]
            name = f"{serial.strip()}-{r}"
            image = os.path.join(work, name + ".img")
            subprocess.run([exe("tools/qrxlogimage/qrxlogimage"), image],
                           input="".join(f"{lba} 1\n" for lba in lbas), text=True, check=True)
            run_dir = os.path.join(work, "runs", name)
            os.makedirs(os.path.join(run_dir, "defects"))
            subprocess.run([exe("sim/qrxsim/qrxsim"), "--headless", "--keys", "esc,esc",
                            "--serial", serial, "--image", image, "--date", date, "--time",
                            "09:00:00"], cwd=run_dir, check=True, capture_output=True)
            runs.append(os.path.join(run_dir, "defects"))
    # A run with findings: its readable listing lost its last line.
    with open(os.path.join(runs[-2], "defect.txt"), "rb+") as f:
        text = f.read()
        f.seek(0)
        f.truncate()
        f.write(text[:text.rstrip(b"\r\n").rfind(b"\n") + 1])
    return runs


def make_stick(path, runs):
    for run in runs:
        status = qrxreport("archive", path, run).returncode
        assert status in (0, 1), f"archive {run}: {status}"
    return path


def history_rows(where, serial):
    """history's lines of one drive but its first (which names the database) and the run numbers,
    which each archive gives in its own order."""
    out = qrxreport("history", where, serial.strip(), check_status=0).stdout
    return [re.sub(r"^  \d+ +", "  # ", line) for line in out.splitlines()[1:]]


class Fresh(unittest.TestCase):
    maxDiff = None
    """Each test on a database of its own, made by the administrator and owned by SHOP."""

    counter = 0

    def setUp(self):
        Fresh.counter += 1
        self.database = f"archive{Fresh.counter}"
        SERVER.psql("postgres", f"CREATE DATABASE {self.database} OWNER {SHOP}")
        SERVER.psql(self.database,
                    f"ALTER DEFAULT PRIVILEGES FOR ROLE {SHOP} GRANT SELECT ON TABLES TO {VIEWER}")
        self.uri = SERVER.uri(SHOP, SHOP_PASSWORD, self.database)
        self.viewer_uri = SERVER.uri(VIEWER, VIEWER_PASSWORD, self.database)
        self.work = os.path.join(ARGS.work, self.id().split(".")[-1])
        os.makedirs(self.work, exist_ok=True)

    def sql(self, query):
        return SERVER.psql(self.database, query)

    def assert_every_run_once_and_whole(self, expected_digests):
        duplicates = self.sql("SELECT digest FROM runs GROUP BY digest HAVING count(*) > 1")
        self.assertEqual(duplicates, "")
        digests = set(self.sql("SELECT digest FROM runs").split())
        self.assertEqual(digests, expected_digests)
        # Whole: every run holds as many defects as it counts, and its findings if it disagrees.
        broken = self.sql("""
SELECT r.digest FROM runs r
WHERE r.distinct_defects <> (SELECT count(*) FROM defects d WHERE d.run_id = r.id)
   OR (r.agree = 0) <> EXISTS (SELECT 1 FROM findings f WHERE f.run_id = r.id)""")
        self.assertEqual(broken, "")
        # And its growth is counted against the run before it in time order.
        stale = self.sql("""
WITH ordered AS (
  SELECT id, digest, new_defects,
         lag(id) OVER (PARTITION BY drive_id ORDER BY run_at NULLS FIRST, id) AS previous
  FROM runs)
SELECT digest FROM ordered o
WHERE o.new_defects IS DISTINCT FROM CASE WHEN o.previous IS NULL THEN NULL ELSE (
  SELECT count(*) FROM defects d WHERE d.run_id = o.id AND NOT EXISTS (
    SELECT 1 FROM defects p WHERE p.run_id = o.previous AND p.lba = d.lba)) END""")
        self.assertEqual(stale, "")


def stick_digests(path):
    with sqlite3.connect(path) as db:
        return {row[0] for row in db.execute("SELECT digest FROM runs")}


class Sync(Fresh):
    def test_three_sticks_into_one_database_then_again(self):
        runs = RUNS
        sticks = [make_stick(os.path.join(self.work, f"stick{k}.db"), runs[k::3] + runs[:1])
                  for k in range(3)]
        first = [qrxreport("sync", s, self.uri).stdout for s in sticks]
        self.assertTrue(first[0].endswith(f": {len(runs[0::3])} new, 0 already there\n"), first)
        # Every stick holds the first run: the later two find it there.
        self.assertTrue(first[1].endswith(f": {len(runs[1::3])} new, 1 already there\n"), first)
        again = qrxreport("sync", sticks[2], self.uri, check_status=0).stdout
        self.assertTrue(again.endswith(f": 0 new, {len(runs[2::3]) + 1} already there\n"), again)
        self.assert_every_run_once_and_whole(set().union(*map(stick_digests, sticks)))
        # The central archive back into an empty stick: the same histories.
        back = os.path.join(self.work, "back.db")
        qrxreport("sync", self.uri, back, check_status=0)
        for serial, _ in DRIVES:
            self.assertEqual(history_rows(back, serial), history_rows(self.uri, serial))

    def test_eight_syncs_at_once_store_every_run_once(self):
        sticks = []
        for k in range(CONCURRENT_SYNCS):
            # Overlapping choices of the runs, each in its own order.
            chosen = [r for i, r in enumerate(RUNS) if (i + k) % 3 != 0]
            sticks.append(make_stick(os.path.join(self.work, f"stick{k}.db"),
                                     chosen if k % 2 else list(reversed(chosen))))
        with ThreadPoolExecutor(CONCURRENT_SYNCS) as pool:
            done = list(pool.map(lambda s: qrxreport("sync", s, self.uri), sticks))
        for d in done:
            self.assertEqual(d.returncode, 0, d.stderr)
        counts = [re.search(r": (\d+) new, (\d+) already there\n$", d.stdout).groups()
                  for d in done]
        all_digests = set().union(*map(stick_digests, sticks))
        self.assertEqual(sum(int(new) for new, _ in counts), len(all_digests))
        self.assert_every_run_once_and_whole(all_digests)
        # The growth of each run as one archive of every run in time order counts it.
        reference = make_stick(os.path.join(self.work, "reference.db"), RUNS)
        for serial, _ in DRIVES:
            self.assertEqual(history_rows(self.uri, serial), history_rows(reference, serial))

    def test_eight_syncs_at_once_of_one_drives_many_runs_count_each_ones_growth(self):
        # Runs of the same drives from every stick at once: each run's growth must be counted
        # against the run before it in time order, whichever bench stored that one.
        big = make_stick(os.path.join(self.work, "big.db"), RUNS)
        grow_stick(big, CONCURRENT_RUNS)
        sticks = [part_of_stick(big, os.path.join(self.work, f"part{k}.db"),
                                lambda run_id, k=k: run_id % CONCURRENT_SYNCS in (k, k + 1))
                  for k in range(CONCURRENT_SYNCS)]
        with ThreadPoolExecutor(CONCURRENT_SYNCS) as pool:
            done = list(pool.map(lambda s: qrxreport("sync", s, self.uri), sticks))
        for d in done:
            self.assertEqual(d.returncode, 0, d.stderr)
        self.assert_every_run_once_and_whole(stick_digests(big))
        reference = os.path.join(self.work, "reference.db")
        qrxreport("sync", big, reference, check_status=0)
        for serial, _ in DRIVES:
            self.assertEqual(history_rows(self.uri, serial), history_rows(reference, serial))

    def test_run_there_with_other_findings_is_reported_and_kept(self):
        stick = make_stick(os.path.join(self.work, "stick.db"), RUNS[:2])
        qrxreport("sync", stick, self.uri, check_status=0)
        digest = self.sql("SELECT digest FROM runs ORDER BY id LIMIT 1").strip()
        with sqlite3.connect(stick) as db:
            run_id = db.execute("SELECT id FROM runs WHERE digest = ?", (digest,)).fetchone()[0]
            db.execute("INSERT INTO findings VALUES (?, 1, 'defect.txt', 'a finding')", (run_id,))
        done = qrxreport("sync", stick, self.uri, check_status=1)
        self.assertIn(f"run {digest} of \"QRX SIMULATED DRIVE\" serial \"SHOP0001\" is already",
                      done.stdout)
        self.assertTrue(done.stdout.endswith(": 0 new, 2 already there\n"), done.stdout)
        self.assertEqual(self.sql("SELECT count(*) FROM findings"), "0\n")


class Killed(Fresh):
    def stored_runs(self):
        # Until the sync's first transaction commits, the database holds no table.
        tables = self.sql("SELECT count(*) FROM pg_tables WHERE tablename = 'runs'")
        return int(self.sql("SELECT count(*) FROM runs")) if tables == "1\n" else 0

    def test_server_killed_in_a_sync_leaves_each_run_whole_or_absent(self):
        stick = make_stick(os.path.join(self.work, "stick.db"), RUNS)
        grow_stick(stick, BIG_STICK_RUNS)
        stored = 0
        # Each kill lands at another point of a run's transaction.
        for _ in range(KILLS):
            sync = subprocess.Popen([exe("tools/qrxreport/qrxreport"), "sync", stick, self.uri],
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            pg.wait_until(lambda: self.stored_runs() >= stored + RUNS_BETWEEN_KILLS,
                          SYNC_TIMEOUT_S, "the sync under way")
            SERVER.kill()
            _, err = sync.communicate(timeout=SYNC_TIMEOUT_S)
            self.assertEqual(sync.returncode, 2, err)
            self.assertRegex(err, r"^qrxreport: cannot sync .* before it\)\n$")
            SERVER.start()
            stored = self.stored_runs()
            self.assert_every_run_once_and_whole(set(self.sql("SELECT digest FROM runs").split()))
        self.assertLess(stored, BIG_STICK_RUNS)
        done = qrxreport("sync", stick, self.uri, check_status=0).stdout
        self.assertTrue(done.endswith(f": {BIG_STICK_RUNS - stored} new, {stored} already there\n"),
                        done)
        self.assert_every_run_once_and_whole(stick_digests(stick))


def grow_stick(path, total):
    """More runs of the fixture's drives until the stick holds `total`: each a stored run under a
    digest of its own and a later date, with some of its defects gone and new ones, so that each
    run's growth depends on which run comes before it."""
    with sqlite3.connect(path) as db:
        base_runs = db.execute("SELECT count(*) FROM runs").fetchone()[0]
        while (n := db.execute("SELECT max(id) FROM runs").fetchone()[0]) < total:
            base = n % base_runs + 1
            db.execute("""
INSERT INTO runs (drive_id, digest, run_at, records, sorted_keys, agree, source, imported_at,
                  distinct_defects, new_defects, failed_commands)
SELECT drive_id, digest || '-' || ?1, '2027-01-01 ' || printf('%08d', ?1), records, sorted_keys,
       agree, source, imported_at, 0, NULL, failed_commands
FROM runs WHERE id = ?2""", (n, base))
            db.execute("""INSERT INTO defects SELECT ?1 + 1, lba FROM defects
                          WHERE run_id = ?2 AND lba % (?1 % 5 + 2) <> 0""", (n, base))
            db.execute("""WITH RECURSIVE k(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM k WHERE i < ?2)
                          INSERT INTO defects SELECT ?1 + 1, 900000000 + ?1 * 100000 + i FROM k""",
                       (n, GROWN_RUN_NEW_DEFECTS))
            db.execute("""UPDATE runs SET distinct_defects =
                          (SELECT count(*) FROM defects WHERE run_id = ?1 + 1) WHERE id = ?1 + 1""",
                       (n,))
            db.execute("""INSERT INTO findings SELECT ?1 + 1, position, file, text FROM findings
                          WHERE run_id = ?2""", (n, base))


def part_of_stick(big, path, keep):
    """A copy of the stick `big` with only the runs whose number `keep` accepts."""
    shutil.copyfile(big, path)
    with sqlite3.connect(path) as db:
        db.execute("PRAGMA foreign_keys = ON")
        for (run_id,) in db.execute("SELECT id FROM runs").fetchall():
            if not keep(run_id):
                db.execute("DELETE FROM runs WHERE id = ?", (run_id,))
    return path


class Refused(Fresh):
    def assert_one_line_status_2(self, *args, says):
        done = qrxreport(*args)
        self.assertEqual(done.returncode, 2, done.stderr)
        self.assertEqual(done.stdout, "")
        self.assertEqual(done.stderr.count("\n"), 1, done.stderr)
        self.assertIn(says, done.stderr)
        for secret in (SHOP_PASSWORD, VIEWER_PASSWORD, SERVER.admin_password, "secret-word"):
            self.assertNotIn(secret, done.stderr)
        return done.stderr

    def test_wrong_uri_refused_login_and_foreign_database(self):
        stick = make_stick(os.path.join(self.work, "stick.db"), RUNS[:1])
        nowhere = f"postgresql://{SHOP}:secret-word@/{self.database}?host=/nonexistent&port=1"
        self.assert_one_line_status_2("sync", stick, nowhere, says="No such file or directory")
        bad = f"postgresql://{SHOP}:secret-word@/{self.database}?host={SERVER.dir}&nosuch=1"
        self.assert_one_line_status_2("history", bad, says="invalid URI query parameter")
        # libpq quotes a token it cannot decode: the password is taken out of its message too.
        bad_token = f"postgresql://{SHOP}:secret-word%zz@/{self.database}?host={SERVER.dir}"
        self.assert_one_line_status_2("history", bad_token, says="invalid percent-encoded token")
        wrong_password = SERVER.uri(SHOP, "secret-word", self.database)
        self.assert_one_line_status_2("archive", wrong_password, RUNS[0],
                                      says="password authentication failed")
        self.assert_one_line_status_2("history", wrong_password,
                                      says=f"postgresql://{SHOP}@/{self.database}?host=")
        # Another application's tables: refused, and nothing added to them.
        self.sql("CREATE TABLE measurements (drive TEXT, value INTEGER)")
        before = self.sql("SELECT tablename FROM pg_tables WHERE schemaname = 'public'")
        for args in (("sync", stick, self.uri), ("archive", self.uri, RUNS[0]),
                     ("history", self.uri)):
            self.assert_one_line_status_2(*args, says="not a qrxreport archive")
        self.assertEqual(self.sql("SELECT tablename FROM pg_tables WHERE schemaname = 'public'"),
                         before)

    def test_archive_of_a_newer_schema_is_refused_untouched(self):
        qrxreport("archive", self.uri, RUNS[0], check_status=0)
        self.sql("UPDATE archive_version SET schema_version = schema_version + 1")
        for args in (("archive", self.uri, RUNS[1]), ("history", self.uri, "SHOP0001")):
            self.assert_one_line_status_2(*args, says="does not know")
        self.assertEqual(self.sql("SELECT count(*) FROM runs"), "1\n")


class BothBackEnds(Fresh):
    def test_history_and_compare_alike_on_both_over_the_same_runs(self):
        stick = make_stick(os.path.join(self.work, "stick.db"), RUNS)
        for run in RUNS:
            self.assertIn(qrxreport("archive", self.uri, run).returncode, (0, 1))
        for args in [("SHOP0001",), ("SHOP0003",), ("NOSUCH",), ()]:
            for json in ([], ["--json"]):
                on_sqlite = qrxreport("history", stick, *args, *json)
                on_postgres = qrxreport("history", self.viewer_uri, *args, *json)
                self.assertEqual(on_postgres.returncode, on_sqlite.returncode)
                self.assertEqual(without_database(on_postgres.stdout),
                                 without_database(on_sqlite.stdout))
        # compare over two runs of each archive, numbered alike in both (stored in one order).
        for pair in [("1", "2"), ("2", "3"), ("4", "5"), ("1", "5", "--force"), ("1", "99")]:
            for json in ([], ["--json"]):
                on_sqlite = qrxreport("compare", stick, *pair, *json)
                on_postgres = qrxreport("compare", self.viewer_uri, *pair, *json)
                self.assertIn(on_sqlite.returncode, (0, 1, 2, 3))
                self.assertEqual(on_postgres.returncode, on_sqlite.returncode, pair)
                self.assertEqual(on_postgres.stdout, on_sqlite.stdout, pair)
        self.assertIn("New defects:       4\n", qrxreport("compare", self.uri, "1", "2").stdout)
        # The run with findings shows their lines as its own check wrote them.
        self.assertIn("  defect.txt, offset", qrxreport("compare", self.uri, "4", "5").stdout)

    def test_read_only_role_reads_but_cannot_store(self):
        qrxreport("archive", self.uri, RUNS[0], check_status=0)
        qrxreport("history", self.viewer_uri, "SHOP0001", check_status=0)
        done = qrxreport("archive", self.viewer_uri, RUNS[1])
        self.assertEqual(done.returncode, 2)
        self.assertIn("permission denied", done.stderr)


# The drives of the view's archive besides the fixture's: enough for three pages of the list.
LISTED_DRIVES = 120
ROWS_PER_PAGE = 50
LOAD_CLIENTS = 8
LOAD_SECONDS = 10
SLOWEST_REQUEST_S = 1.0
HTTP_TIMEOUT_S = 30
CHROMIUM_TIMEOUT_S = 60
# A drive whose model and serial are markup: every page must show them as text.
HOSTILE_MODEL = "<script>alert(1)</script>\u00e9"
HOSTILE_SERIAL = 'A&B"<i>'


def add_drives(path, count):
    """`count` more drives in the stick, each with one copy of its first run."""
    with sqlite3.connect(path) as db:
        for k in range(count):
            db.execute("INSERT INTO drives (model, serial) VALUES ('LISTED MODEL', ?)",
                       (f"LIST{k:04d}",))
            drive = db.execute("SELECT max(id) FROM drives").fetchone()[0]
            db.execute("""
INSERT INTO runs (drive_id, digest, run_at, records, sorted_keys, agree, source, imported_at,
                  distinct_defects, new_defects, failed_commands)
SELECT ?1, digest || '-listed-' || ?1, run_at, records, sorted_keys, agree, source, imported_at,
       distinct_defects, NULL, failed_commands FROM runs WHERE id = 1""", (drive,))
            db.execute("INSERT INTO defects SELECT (SELECT max(id) FROM runs), lba FROM defects "
                       "WHERE run_id = 1")


class Served:
    """qrxreport serve on an archive, on a free loopback port, stopped by its pid."""

    def __init__(self, where):
        self.process = subprocess.Popen(
            [exe("tools/qrxreport/qrxreport"), "serve", where, "--listen", "127.0.0.1:0"],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        # Its first line says where it listens, once it does.
        line = self.process.stdout.readline()
        match = re.search(r"on (http://127\.0\.0\.1:\d+)/$", line)
        if not match:
            raise AssertionError(f"serve: {line}{self.process.stderr.read()}")
        self.url = match.group(1)

    def get(self, path):
        try:
            with urllib.request.urlopen(self.url + path, timeout=HTTP_TIMEOUT_S) as r:
                return r.status, r.read().decode("utf-8")
        except urllib.error.HTTPError as e:
            return e.code, e.read().decode("utf-8")

    def stop(self):
        self.process.send_signal(signal.SIGTERM)
        self.process.wait(HTTP_TIMEOUT_S)
        self.process.stdout.close()
        self.process.stderr.close()


def chromium(url, actions, out_path, profile):
    command = ["timeout", str(CHROMIUM_TIMEOUT_S), "chromium", "--headless", "--disable-gpu",
               "--no-first-run", "--disable-background-networking", "--disable-component-update",
               "--disable-sync", f"--user-data-dir={profile}", *actions, url]
    if os.getuid() == 0:
        command.insert(3, "--no-sandbox")  # the sandbox refuses to run as root
    with open(out_path, "wb") as out:
        subprocess.run(command, stdout=out, stderr=subprocess.DEVNULL, check=True,
                       timeout=CHROMIUM_TIMEOUT_S + 10)


class Serve(Fresh):
    """The web view on both back ends: the same archive in an SQLite file and in PostgreSQL,
    the latter read through the role that may only read."""

    def setUp(self):
        super().setUp()
        hostile = os.path.join(self.work, "hostile")
        os.makedirs(os.path.join(hostile, "defects"), exist_ok=True)
        subprocess.run([exe("sim/qrxsim/qrxsim"), "--headless", "--keys", "esc,esc", "--model",
                        HOSTILE_MODEL, "--serial", HOSTILE_SERIAL, "--date", "2026-12-24",
                        "--time", "10:00:00"], cwd=hostile, check=True, capture_output=True)
        self.stick = make_stick(os.path.join(self.work, "stick.db"),
                                RUNS + [os.path.join(hostile, "defects")])
        add_drives(self.stick, LISTED_DRIVES)
        qrxreport("sync", self.stick, self.uri, check_status=0)

    def back_ends(self):
        return [("sqlite", self.stick), ("postgres", self.viewer_uri)]

    def test_pages_on_both_back_ends(self):
        for name, where in self.back_ends():
            with self.subTest(back_end=name):
                stick_before = pathlib.Path(self.stick).read_bytes()
                rows_before = self.sql("SELECT count(*) FROM runs")
                served = Served(where)
                try:
                    self.check_pages(served, name)
                finally:
                    served.stop()
                self.assertEqual(pathlib.Path(self.stick).read_bytes(), stick_before)
                self.assertEqual(self.sql("SELECT count(*) FROM runs"), rows_before)

    def check_pages(self, served, name):
        status, first = served.get("/")
        self.assertEqual(status, 200)
        total = LISTED_DRIVES + len(DRIVES) + 1
        self.assertIn(f'<p id="count">{total} drives</p>', first)
        self.assertEqual(first.count('<tr><td class="mono">'), ROWS_PER_PAGE)
        self.assertIn(f"Page 1 of {-(-total // ROWS_PER_PAGE)}", first)
        _, last = served.get(f"/?q=&page={-(-total // ROWS_PER_PAGE)}")
        self.assertEqual(last.count('<tr><td class="mono">'), total % ROWS_PER_PAGE)
        # The search, by serial and by model, in either case.
        _, found = served.get("/?q=shop0002")
        self.assertIn('<p id="count">1 drive</p>', found)
        _, hostile = served.get("/?q=" + urllib.parse.quote("<script>"))
        self.assertIn('<p id="count">1 drive</p>', hostile)
        self.assertNotIn("<script>", hostile)
        self.assertIn("&lt;script&gt;alert(1)&lt;/script&gt;&#xC3;&#xA9;", hostile)
        self.assertIn("A&amp;B&quot;&lt;i&gt;", hostile)
        hostile_drive = re.search(r'href="/drive/(\d+)"', hostile).group(1)
        _, shop1 = served.get("/?q=SHOP0001")
        drive = re.search(r'href="/drive/(\d+)"', shop1).group(1)
        status, drive_page = served.get(f"/drive/{drive}")
        self.assertEqual(status, 200)
        self.assertEqual(drive_page.count('<circle class="run"'), 3)
        self.assertIn('<svg id="growth"', drive_page)
        runs = re.findall(r'<a href="/run/(\d+)">', drive_page)
        self.assertEqual(len(runs), 3)
        compare = re.search(r'href="(/compare/\d+/\d+)"', drive_page).group(1)
        pages = {"drives": "/", "drive": f"/drive/{drive}", "run": f"/run/{runs[-1]}",
                 "compare": compare, "hostile": f"/drive/{hostile_drive}"}
        for page, path in pages.items():
            status, body = served.get(path)
            self.assertEqual(status, 200, path)
            self.assertNotIn("<script>", body, path)
        _, run_page = served.get(f"/run/{runs[-1]}")
        self.assertIn('<p class="status agree" id="status">', run_page)
        _, compared = served.get(compare)
        self.assertIn('<span id="added">4</span>', compared)  # SHOP0001's second run adds 4
        for path, want in [("/nosuch", 404), ("/drive/999999", 404), ("/run/999999", 404),
                           ("/compare/999999/1", 404), ("/?page=0", 400), ("/?page=x", 400),
                           (f"/drive/{drive}?page=-1", 400), ("/run/0", 400),
                           ("/drive/99999999999999999999", 400),
                           (f"/compare/{runs[0]}/{hostile_drive}", None),
                           ("/run/1%00", 404), ("/../etc/passwd", 404)]:
            status, body = served.get(path)
            if want is not None:
                self.assertEqual(status, want, path)
            self.assertIn(status, (200, 400, 404), path)
        # What a browser makes of them: the DOM it renders, and a screenshot of each page.
        for page, path in pages.items():
            profile = os.path.join(self.work, f"profile-{name}-{page}")
            shot = os.path.join(ARGS.work, f"serve-{name}-{page}.png")
            chromium(served.url + path, [f"--screenshot={shot}", "--window-size=1200,900"],
                     os.devnull, profile)
            self.assertGreater(os.path.getsize(shot), 1000)
        dom = os.path.join(self.work, f"drives-{name}.html")
        chromium(served.url + "/?q=" + urllib.parse.quote("<script>"), ["--dump-dom"], dom,
                 os.path.join(self.work, f"profile-{name}-dom"))
        with open(dom) as f:
            rendered = f.read()
        self.assertIn("&lt;script&gt;alert(1)&lt;/script&gt;", rendered)
        self.assertNotIn("<script>alert", rendered)

    def test_eight_clients_for_ten_seconds(self):
        served = Served(self.viewer_uri)
        try:
            _, first = served.get("/")
            drives = re.findall(r'href="/drive/(\d+)"', first)
            paths = ["/", "/?q=list&page=2"] + [f"/drive/{d}" for d in drives[:10]]
            deadline = time.monotonic() + LOAD_SECONDS

            def client(k):
                # Each client keeps its connection, as a browser does.
                connection = http.client.HTTPConnection(urllib.parse.urlsplit(served.url).netloc,
                                                        timeout=HTTP_TIMEOUT_S)
                slowest, errors, requests = 0.0, [], 0
                while time.monotonic() < deadline:
                    path = paths[(k + requests) % len(paths)]
                    start = time.monotonic()
                    connection.request("GET", path)
                    response = connection.getresponse()
                    response.read()
                    status = response.status
                    slowest = max(slowest, time.monotonic() - start)
                    requests += 1
                    if status != 200:
                        errors.append((path, status))
                connection.close()
                return slowest, errors, requests

            with ThreadPoolExecutor(LOAD_CLIENTS) as pool:
                results = list(pool.map(client, range(LOAD_CLIENTS)))
        finally:
            served.stop()
        slowest = max(r[0] for r in results)
        requests = sum(r[2] for r in results)
        print(f"\nload: {requests} requests from {LOAD_CLIENTS} clients in {LOAD_SECONDS} s, "
              f"slowest {slowest * 1000:.0f} ms", file=sys.stderr)
        self.assertEqual([e for r in results for e in r[1]], [])
        self.assertLess(slowest, SLOWEST_REQUEST_S)
        self.assertGreater(requests, LOAD_CLIENTS)


def without_database(out):
    """history's output with the database's name and each import's time taken out."""
    out = re.sub(r"^qrxreport history: [^,\n]*", "qrxreport history: DB", out, flags=re.M)
    out = re.sub(r'"database": "[^"]*"', '"database": DB', out)
    return re.sub(r'"imported_at": "[^"]*"', '"imported_at": T', out)


RUNS = []


def main():
    global ARGS, SERVER, SHOP_PASSWORD, VIEWER_PASSWORD
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--work", required=True)
    ARGS, rest = parser.parse_known_args()
    ARGS.build = os.path.abspath(ARGS.build)
    ARGS.work = os.path.abspath(ARGS.work)
    os.makedirs(ARGS.work, exist_ok=True)
    import secrets
    SHOP_PASSWORD, VIEWER_PASSWORD = secrets.token_hex(12), secrets.token_hex(12)
    RUNS.extend(make_runs(ARGS.work))
    SERVER = pg.Server()
    SERVER.start()
    try:
        SERVER.psql("postgres", f"CREATE ROLE {SHOP} LOGIN PASSWORD '{SHOP_PASSWORD}'")
        SERVER.psql("postgres", f"CREATE ROLE {VIEWER} LOGIN PASSWORD '{VIEWER_PASSWORD}'")
        result = unittest.main(argv=[sys.argv[0], "-v", *rest], exit=False).result
    finally:
        SERVER.stop()
        SERVER.remove()
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
