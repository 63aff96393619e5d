#!/usr/bin/env python3
"""Every executable's --help fits the 80-column console that the programs are run at.

    help_width_test.py EXECUTABLE...
"""

import subprocess
import sys

CONSOLE_COLUMNS = 80


def main(executables):
    too_wide = []
    for exe in executables:
        help_text = subprocess.run([exe, "--help"], capture_output=True, text=True, check=True)
        lines = help_text.stdout.splitlines()
        if not lines:
            too_wide.append(f"{exe}: no help")
        too_wide += [f"{exe}: {len(line)} columns: {line}" for line in lines
                     if len(line) > CONSOLE_COLUMNS]
    print("\n".join(too_wide) or f"{len(executables)} helps within {CONSOLE_COLUMNS} columns")
    return 1 if too_wide else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
