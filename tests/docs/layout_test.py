#!/usr/bin/env python3
"""The README's layout against the tree: every folder that holds a file of the project has its
line, and every line names such a folder.

    layout_test.py [unittest arguments]
"""

import pathlib
import re
import subprocess
import unittest

SOURCE = pathlib.Path(__file__).resolve().parents[2]
LINE = re.compile(r"^    (\S+)/\s")


def project_files():
    """The files git keeps, and those it would keep once added (not the ignored builds)."""
    listing = subprocess.run(
        ["git", "-C", str(SOURCE), "ls-files", "--cached", "--others", "--exclude-standard"],
        capture_output=True, text=True, check=False)
    return listing.stdout.splitlines() if listing.returncode == 0 else None


def project_folders():
    return {path.rsplit("/", 1)[0] for path in project_files() if "/" in path}


def layout_folders():
    readme = (SOURCE / "README.md").read_text(encoding="utf-8")
    section = readme.split("\n## Layout\n", 1)[1].split("\n## ", 1)[0]
    return [m.group(1) for m in map(LINE.match, section.splitlines()) if m]


@unittest.skipIf(project_files() is None, "not a git checkout: no list of the project's files")
class Layout(unittest.TestCase):
    def test_every_folder_has_its_line(self):
        self.assertEqual(sorted(project_folders() - set(layout_folders())), [])

    def test_every_line_names_a_folder_once(self):
        named = layout_folders()
        self.assertEqual(sorted(set(named) - project_folders()), [])
        self.assertEqual(len(named), len(set(named)))


if __name__ == "__main__":
    unittest.main()
