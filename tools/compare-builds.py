#!/usr/bin/env python3
"""Runs two builds of the program on every step count of a range, under both
kinds of arithmetic, and compares what they leave byte for byte: the table
file, the exit status and everything shown on the standard streams (the
dialogue, and the error line with its number and place). For a change that
must leave every table as it was: the build before it against the build
after it.

    tools/compare-builds.py OLD_PROGRAM NEW_PROGRAM [FIRST [LAST]]

The range is 1..32767 by default (counts below 1 write no rows); JOBS runs
at once (4). Each program runs in a directory of its own, in a session of
its own (no terminal), with the answers on its standard input. Prints one
line per difference and a summary; the exit status is 1 when anything
differs.
"""
import os
import shutil
import subprocess
import sys
import tempfile
from multiprocessing import Pool

TABLE = "T.INC"


def run(program: str, folder: str, unit: str, steps: int) -> tuple:
    os.makedirs(folder, exist_ok=True)
    env = dict(os.environ)
    env["87"] = unit
    done = subprocess.run([program], cwd=folder, env=env, input=f"{TABLE}\r{steps}\r".encode(),
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          start_new_session=True, check=False)
    path = os.path.join(folder, TABLE)
    table = None
    if os.path.exists(path):
        with open(path, "rb") as f:
            table = f.read()
        os.remove(path)
    return table, done.returncode, done.stdout


def one(job: tuple) -> list:
    old, new, work, unit, steps = job
    folder = os.path.join(work, f"{os.getpid()}")
    a = run(old, os.path.join(folder, "old"), unit, steps)
    b = run(new, os.path.join(folder, "new"), unit, steps)
    return [f"differs: 87={unit}, {steps} steps, {what}"
            for what, x, y in zip(("table file", "exit status", "streams"), a, b) if x != y]


def main() -> int:
    if len(sys.argv) < 3:
        print(__doc__.strip().splitlines()[6].strip(), file=sys.stderr)
        return 2
    old, new = (os.path.realpath(p) for p in sys.argv[1:3])
    first = int(sys.argv[3]) if len(sys.argv) > 3 else 1
    last = int(sys.argv[4]) if len(sys.argv) > 4 else 32767
    jobs = int(os.environ.get("JOBS", "4"))
    work = tempfile.mkdtemp()
    try:
        tasks = [(old, new, work, unit, steps)
                 for unit in ("Y", "N") for steps in range(first, last + 1)]
        differences = []
        with Pool(jobs) as pool:
            for found in pool.imap_unordered(one, tasks, chunksize=64):
                for line in found:
                    print(line, flush=True)
                differences += found
    finally:
        shutil.rmtree(work, ignore_errors=True)
    runs = len(tasks)
    if differences:
        print(f"{len(differences)} differences in {runs} runs")
        return 1
    print(f"no difference in {runs} runs (counts {first}..{last}, 87=Y and 87=N)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
