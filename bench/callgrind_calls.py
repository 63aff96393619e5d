#!/usr/bin/env python3
"""Calls into the named functions in a callgrind profile, with their inclusive instruction count.

Usage: callgrind_calls.py PROFILE NAME... ; a NAME matches every function whose name starts with
it (so "hw_in8(" matches "hw_in8(unsigned short)"). Prints one line a name, then the total.
"""
import re
import sys


def main(path, names):
    functions = {}  # callgrind's compressed names: "(id) name" once, "(id)" after
    calls = dict.fromkeys(names, 0)
    cost = dict.fromkeys(names, 0)

    def name_of(spec):
        m = re.match(r"\((\d+)\)(?: (.*))?$", spec)
        if not m:
            return spec
        if m.group(2):
            functions[m.group(1)] = m.group(2)
        return functions.get(m.group(1), "")

    callee = None
    counting = None  # the name whose call's cost line comes next
    with open(path) as profile:
        for line in profile:
            line = line.rstrip("\n")
            if line.startswith("fn="):
                name_of(line[3:])
            elif line.startswith("cfn="):
                callee = name_of(line[4:])
            elif line.startswith("calls="):
                counting = next((n for n in names if callee.startswith(n)), None)
                if counting:
                    calls[counting] += int(line[6:].split()[0])
            elif counting:
                fields = line.split()
                cost[counting] += int(fields[1]) if len(fields) > 1 else 0
                counting = None
    for n in names:
        per_call = cost[n] / calls[n] if calls[n] else 0
        print(f"{n:<16} {calls[n]:>12,} calls {cost[n]:>16,} instructions {per_call:7.1f} a call")
    total_calls, total_cost = sum(calls.values()), sum(cost.values())
    print(f"{'all':<16} {total_calls:>12,} calls {total_cost:>16,} instructions "
          f"{total_cost / max(total_calls, 1):7.1f} a call")


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2:])
