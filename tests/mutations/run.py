#!/usr/bin/env python3
"""Breaks the program on purpose, one fault at a time (mutations.py), and runs the whole program
on qrxsim for each: on the built-in sample log, once for each personality of the simulated machine
asked for. A fault counts as caught on a personality when that run ends otherwise than the clean
program's on it: another exit status, protocol violations, or other files.

    tests/mutations/run.py [--personality NAME]... [--only MUTATION]... [--work DIR]

The program is built from a copy of the tree (git archive HEAD) in DIR (default
/tmp/qrx-mutations), so the checkout is never touched; each fault is put in and taken out again
there, and only qrxsim is rebuilt. Prints one row a fault; exit status 1 when a fault that a real
device could notice is caught on no personality.
"""
import argparse
import hashlib
import os
import shutil
import subprocess
import sys

from mutations import MUTATIONS

FILES = ["defect.bin", "defect.txt", "sorted.txt", "sorted.bin", "defect.dft"]
# Keys for prompts that a faulty program may bring up; a fault that asks for more ends the run with
# qrxsim's status 3, which differs from the clean run's.
KEYS = "esc,esc,esc,esc"
# Far beyond a clean run's seconds: a run that takes longer hangs.
RUN_LIMIT_SECONDS = 300


def sh(*args, cwd=None):
    subprocess.run(args, cwd=cwd, check=True, stdout=subprocess.DEVNULL)


def prepare(work):
    """A copy of HEAD's tree in WORK/tree, configured and with qrxsim built."""
    top = subprocess.run(["git", "rev-parse", "--show-toplevel"], check=True, capture_output=True,
                         text=True).stdout.strip()
    tree = os.path.join(work, "tree")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(tree)
    archive = subprocess.run(["git", "-C", top, "archive", "HEAD"], check=True,
                             capture_output=True).stdout
    subprocess.run(["tar", "-x", "-C", tree], input=archive, check=True)
    sh("cmake", "--preset", "release", cwd=tree)
    build(tree)
    return tree


def build(tree):
    sh("cmake", "--build", "--preset", "release", "--target", "qrxsim", cwd=tree)


def run(tree, work, personality):
    """The outcome of one whole run: exit status, violations line, the files' digests."""
    run_dir = os.path.join(work, "run")
    shutil.rmtree(run_dir, ignore_errors=True)
    os.makedirs(os.path.join(run_dir, "defects"))
    qrxsim = os.path.join(tree, "build", "release", "sim", "qrxsim", "qrxsim")
    command = [qrxsim, "--headless", "--keys", KEYS, "--date", "2004-02-03", "--time", "09:05:07"]
    if personality:
        command += ["--personality", personality]
    try:
        done = subprocess.run(command, cwd=run_dir, capture_output=True, text=True,
                              timeout=RUN_LIMIT_SECONDS)
    except subprocess.TimeoutExpired:
        return ("hang", "", ())
    violations = next((line for line in done.stderr.splitlines()
                       if line.startswith("protocol violations:")), "")
    digests = []
    for name in FILES:
        path = os.path.join(run_dir, "defects", name)
        digests.append(hashlib.sha256(open(path, "rb").read()).hexdigest()
                       if os.path.exists(path) else None)
    return (done.returncode, violations, tuple(digests))


def how(clean, faulty):
    if faulty[0] == "hang":
        return "hangs"
    if faulty[1] != clean[1]:
        return faulty[1].replace("protocol violations: ", "violations ")
    if faulty[0] != clean[0]:
        return f"status {faulty[0]}"
    if faulty[2] != clean[2]:
        return "files differ"
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--personality", action="append", default=[])
    parser.add_argument("--only", action="append", default=[])
    parser.add_argument("--work", default="/tmp/qrx-mutations")
    args = parser.parse_args()
    personalities = [None] + args.personality
    tree = prepare(args.work)
    clean = {p: run(tree, args.work, p) for p in personalities}
    for p, outcome in clean.items():
        if outcome[0] != 0 or outcome[1] != "protocol violations: 0":
            print(f"the clean program fails on {p or 'default'}: status {outcome[0]}, "
                  f"{outcome[1] or 'no violations line'}", file=sys.stderr)
            return 2
    missed = 0
    for name, path, old, new, noticed in MUTATIONS:
        if args.only and name not in args.only:
            continue
        source = os.path.join(tree, "src", path)
        text = open(source).read()
        if text.count(old) != 1:
            print(f"{name}: its text stands {text.count(old)} times in src/{path}", file=sys.stderr)
            return 2
        with open(source, "w") as f:
            f.write(text.replace(old, new))
        try:
            try:
                build(tree)
            except subprocess.CalledProcessError:
                print(f"{name}: the program does not build with it", file=sys.stderr)
                return 2
            caught = []
            for p in personalities:
                verdict = how(clean[p], run(tree, args.work, p))
                if verdict:
                    caught.append(f"{p or 'default'}: {verdict}")
        finally:
            with open(source, "w") as f:
                f.write(text)
        if not caught and noticed:
            missed += 1
        print(f"{name:40} {'; '.join(caught) if caught else 'not caught'}"
              + ("" if noticed else "  (no device can notice it)"))
        sys.stdout.flush()
    build(tree)
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
