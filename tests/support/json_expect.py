#!/usr/bin/python3
"""Holds fields of a JSON document against the values expected: json_expect.py FILE PATH=JSON...

PATH names a field by its keys and list indexes, joined by dots (records.count,
failed_commands.runs.0.lba); JSON is the value expected there, as JSON text (300, "records",
null, true). Exit status 0 when every field holds its value; 1 with one line per field that does
not on standard output otherwise.
"""
import json
import sys


def field(document, path):
    value = document
    for part in path.split("."):
        if isinstance(value, list):
            index = int(part)
            if index >= len(value):
                raise KeyError(path)
            value = value[index]
        elif isinstance(value, dict) and part in value:
            value = value[part]
        else:
            raise KeyError(path)
    return value


def main(path, expectations):
    with open(path, encoding="utf-8") as f:
        document = json.load(f)
    failed = False
    for expectation in expectations:
        name, _, text = expectation.partition("=")
        want = json.loads(text)
        try:
            got = field(document, name)
        except KeyError:
            print(f"{name}: absent, not {text}")
            failed = True
            continue
        # 0 is no false, nor 1 true.
        if got != want or type(got) is not type(want):
            print(f"{name}: {json.dumps(got)}, not {text}")
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2:]))
