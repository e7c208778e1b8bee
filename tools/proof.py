#!/usr/bin/env python3
"""Every table a step count can give, as a host's own program writes it,
held to digests recorded from the x86-64 program; and the same runs for the
project's other comparisons of tables.

    tools/proof.py check HOST [options]    run the host's program, compare
    tools/proof.py record PROGRAM          record the digests (x86-64 only)
    tools/proof.py compare OLD NEW [FIRST [LAST]]
                                           two builds, count by count
    tools/proof.py checksums PROGRAM       the tables the end-to-end tests
                                           hold every build to (x86-64 only)

HOST is how the program is run:

    native    the POSIX program, a process per count (--program)
    aarch64   the aarch64 program under qemu-user (--program, --launcher)
    windows   tabrix.exe under wine, started from one Windows runner per wine
              prefix (--program, --runner)
    web       the page's program under Node (--dist), tools/proof-web.mjs

Each count from -32768 to 32767 is typed as the answer to the step
question, the table named T.INC, with no terminal. What is compared, count
by count in order, is a record line

    N STATUS SIZE SHA-256 ["error line"]

the exit status, the table file's size and SHA-256 ("-" when the program
wrote no file), and the program's error line ("Runtime error ..."), when it
wrote one. The digest over all tables of an arithmetic is the SHA-256 of
those lines in order, each ended by a line feed. tests/data/proof-ARITH.txt.gz
holds that digest and, for each count, its record with the first 16 hex
digits of its table's SHA-256: enough to name the first count that differs.
For that count the host's table is made again and compared line by line
with the x86-64 program's (--reference).

The arithmetics: "unit" (the floating-point unit, 87 unset) and "software"
(87=N). --sample runs every 97th count from -32768 and the edge counts.

compare runs two builds of the program on every count from FIRST to LAST
(1 to 32767 by default: counts below 1 write no rows) under both
arithmetics, for a change that must leave every table as it was: the
build before it against the build after it. Each run's record also holds
the SHA-256 of everything the program showed on its standard streams (the
dialogue, and the error line with its number and place), and each count
whose table, status or streams differ is named. --jobs runs at once (4).

checksums writes tests/data/table_checksums.txt: the size and SHA-256 of
the tables of the step counts CHECKSUM_COUNTS, as the x86-64 program
writes them, which tests/e2e/test_reference_tables.cpp holds every build
to, that for aarch64 among them.
"""

import argparse
import gzip
import hashlib
import json
import multiprocessing
import os
import platform
import shutil
import subprocess
import sys
import tempfile
import threading
import time
from concurrent.futures import ThreadPoolExecutor

FIRST, LAST = -32768, 32767
EDGES = [-32768, -1, 0, 1, 2, 3, 4, 255, 256, 257, 32766, 32767]
ARITHMETICS = ("unit", "software")
DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "data")
SHORT = 16  # the hex digits of a table's SHA-256 kept per count
CHECKSUM_COUNTS = [0, 1, 2, 5, 27, 87, 256, 4271, 32767]


def all_counts():
    return list(range(FIRST, LAST + 1))


def sample_counts():
    return sorted(set(range(FIRST, LAST + 1, 97)) | set(EDGES))


def answers(count, end=b"\n"):
    return b"T.INC" + end + b"%d" % count + end


def environment(arith, named=False):
    """The proof leaves 87 unset for the unit; named, the unit is asked for
    by its own value, 87=Y."""
    env = dict(os.environ)
    env.pop("87", None)
    if arith == "software":
        env["87"] = "N"
    elif named:
        env["87"] = "Y"
    return env


def record_line(count, status, table, error):
    """The record of one run: table is the file's bytes or None."""
    if table is None:
        line = "%d %s - -" % (count, status)
    else:
        line = "%d %s %d %s" % (count, status, len(table), hashlib.sha256(table).hexdigest())
    if error:
        line += " " + json.dumps(error)
    return line


def short_line(line):
    """The record as kept in tests/data: the table's digest cut short."""
    parts = line.split(" ", 4)
    if parts[3] != "-":
        parts[3] = parts[3][:SHORT]
    return " ".join(parts)


def error_line(output):
    """The standard output, which holds only the error line, if any."""
    text = output.decode("latin-1")
    if text.endswith("\r\n"):
        text = text[:-2]
    return text


def read_table(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


def scratch_root():
    """Tables pass through memory where there is /dev/shm."""
    if os.path.isdir("/dev/shm") and os.access("/dev/shm", os.W_OK):
        return "/dev/shm"
    return None


# ---- Hosts that start the program as a process: native, aarch64 ---------

_worker = {}


def _process_init(command, env, root, streams):
    _worker["command"] = command
    _worker["env"] = env
    _worker["dir"] = tempfile.mkdtemp(prefix="worker-", dir=root)
    _worker["streams"] = streams


def _process_run(count):
    folder = _worker["dir"]
    table = os.path.join(folder, "T.INC")
    if os.path.exists(table):
        os.unlink(table)
    streams = _worker["streams"]
    # With streams (the comparison of two builds), the answers end as Enter
    # does on a DOS console, the unit is chosen by 87=Y, and the record
    # holds the digest of both streams as they came, interleaved.
    done = subprocess.run(
        _worker["command"],
        input=answers(count, b"\r" if streams else b"\n"),
        stdout=subprocess.PIPE,
        stderr=subprocess.STDOUT if streams else subprocess.DEVNULL,
        cwd=folder,
        env=_worker["env"],
        start_new_session=True,
        check=False,
    )
    status = done.returncode if done.returncode >= 0 else "signal%d" % -done.returncode
    if streams:
        line = record_line(count, status, read_table(table), None)
        return line + " streams " + hashlib.sha256(done.stdout).hexdigest()
    return record_line(count, status, read_table(table), error_line(done.stdout))


def run_process_host(command, arith, counts, jobs, on_record, streams=False):
    """Runs the program once per count, jobs at a time, and gives each
    count's record to on_record in the order of the counts."""
    root = tempfile.mkdtemp(prefix="tabrix-proof-", dir=scratch_root())
    try:
        init = (command, environment(arith, named=streams), root, streams)
        with multiprocessing.Pool(jobs, _process_init, init) as pool:
            for line in pool.imap(_process_run, counts, chunksize=8):
                on_record(line)
    finally:
        shutil.rmtree(root, ignore_errors=True)


def process_table(command, arith, count):
    """One count's run, with its table kept: (record, table bytes)."""
    folder = tempfile.mkdtemp(prefix="tabrix-proof-one-", dir=scratch_root())
    try:
        done = subprocess.run(
            command,
            input=answers(count),
            stdout=subprocess.PIPE,
            stderr=subprocess.DEVNULL,
            cwd=folder,
            env=environment(arith),
            start_new_session=True,
            check=False,
        )
        table = read_table(os.path.join(folder, "T.INC"))
        return record_line(count, done.returncode, table, error_line(done.stdout)), table
    finally:
        shutil.rmtree(folder, ignore_errors=True)


# ---- Windows: tabrix.exe under wine --------------------------------------


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Wine:
    """Wine prefixes of their own, one wine server each: the server is what
    limits how many processes start per second, so the runs are shared out
    among many. A prefix takes hundreds of MB: they are on disk, one booted
    and the others hard links to its files (each a prefix of its own to
    wine, with a server of its own), and only the runs' folders, where the
    tables are written, are in memory on /dev/shm."""

    def __init__(self, prefixes):
        self.root = tempfile.mkdtemp(prefix="tabrix-proof-wine-")
        self.runs = tempfile.mkdtemp(prefix="tabrix-proof-wine-runs-", dir=scratch_root())
        self.prefixes = []
        for i in range(prefixes):
            prefix = os.path.join(self.root, "prefix%d" % i)
            self.prefixes.append(dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all"))
        first = self.prefixes[0]
        subprocess.run(
            ["wine", "wineboot", "--init"],
            env=first,
            stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
            start_new_session=True,
            check=True,
        )
        # Its server writes the registry out when it ends.
        subprocess.run(["wineserver", "-w"], env=first, check=False)
        for env in self.prefixes[1:]:
            subprocess.run(["cp", "-al", first["WINEPREFIX"], env["WINEPREFIX"]], check=True)
        for env in self.prefixes:
            subprocess.run(["wineserver", "--persistent"], env=env, check=False)

    def stop(self):
        """Ends every Windows process in the prefixes."""
        for env in self.prefixes:
            subprocess.run(["wineserver", "-k"], env=env, check=False, stderr=subprocess.DEVNULL)

    def close(self):
        self.stop()
        for env in self.prefixes:
            subprocess.run(["wineserver", "-w"], env=env, check=False, stderr=subprocess.DEVNULL)
        shutil.rmtree(self.root, ignore_errors=True)
        shutil.rmtree(self.runs, ignore_errors=True)


def run_windows(args, arith, counts, jobs, on_record, keep=False):
    """Returns the tables too when keep is set: {count: bytes}."""
    wine = args.wine
    prefixes = len(wine.prefixes)
    share = max(1, jobs // prefixes)
    pool = ThreadPoolExecutor(max(2, jobs // 2))
    kept = {}
    lock = threading.Lock()
    records = []
    runners = []
    stopping = threading.Event()

    def collect(folder, count, status):
        table = read_table(os.path.join(folder, "T.INC"))
        output = read_table(os.path.join(folder, "OUT.TXT")) or b""
        line = record_line(count, status, table, error_line(output))
        if keep:
            kept[count] = table
        shutil.rmtree(folder, ignore_errors=True)
        with lock:
            records.append((count, line))

    def drive(env, part, folder):
        runner = subprocess.Popen(
            [
                "wine",
                args.runner,
                windows_path(args.program),
                windows_path(folder),
                str(share),
                arith,
            ],
            env=env,
            stdin=subprocess.PIPE,
            stdout=subprocess.PIPE,
            stderr=None,
            start_new_session=True,
        )
        runners.append(runner)

        def feed():
            try:
                runner.stdin.write("".join("%d\n" % c for c in part).encode())
                runner.stdin.close()
            except BrokenPipeError:
                pass

        threading.Thread(target=feed, daemon=True).start()
        futures = []
        for text in runner.stdout:
            count, status = text.decode().split()
            futures.append(
                pool.submit(collect, os.path.join(folder, count), int(count), int(status))
            )
        for f in futures:
            f.result()
        if runner.wait() != 0 and not stopping.is_set():
            raise RuntimeError("the Windows runner ended with status %d" % runner.returncode)

    folders = []
    drivers = []
    for i, env in enumerate(wine.prefixes):
        folder = os.path.join(wine.runs, "runs%d" % i)
        os.makedirs(folder, exist_ok=True)
        folders.append(folder)
        part = counts[i::prefixes]
        if not part:
            continue
        errors = []

        def target(env=env, part=part, folder=folder):
            try:
                drive(env, part, folder)
            except Exception as e:  # reported below
                errors.append(e)

        t = threading.Thread(target=target)
        t.errors = errors
        t.start()
        drivers.append(t)

    # Records arrive in the order the runs end; they are passed on in the
    # order of the counts.
    position = {c: i for i, c in enumerate(counts)}
    ready = {}
    following = 0
    try:
        while True:
            alive = any(t.is_alive() for t in drivers)
            with lock:
                taken, records[:] = list(records), []
            for count, line in taken:
                ready[position[count]] = line
            while following in ready:
                on_record(ready.pop(following))
                following += 1
            if not alive and not records:
                break
            time.sleep(0.05)
    except BaseException:
        # The rest is not wanted: the runners end, and with them their runs.
        stopping.set()
        for runner in runners:
            runner.kill()
        wine.stop()
        for t in drivers:
            t.join()
        pool.shutdown(cancel_futures=True)
        raise
    pool.shutdown()
    for t in drivers:
        if t.errors:
            raise t.errors[0]
    if following != len(counts):
        raise RuntimeError("the Windows runs gave %d records of %d" % (following, len(counts)))
    return kept


# ---- The page's program under Node -----------------------------------------


def run_web(args, counts, jobs, on_record, keep=None):
    command = ["node", args.web_runner, args.dist, str(jobs)]
    if keep:
        command.append(keep)
    runner = subprocess.Popen(
        command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, start_new_session=True
    )

    def feed():
        try:
            runner.stdin.write("".join("%d\n" % c for c in counts).encode())
            runner.stdin.close()
        except BrokenPipeError:
            pass

    threading.Thread(target=feed, daemon=True).start()
    position = {c: i for i, c in enumerate(counts)}
    ready = {}
    following = 0
    try:
        for text in runner.stdout:
            line = text.decode().rstrip("\n")
            ready[position[int(line.split(" ", 1)[0])]] = line
            while following in ready:
                on_record(ready.pop(following))
                following += 1
    except BaseException:
        runner.kill()
        runner.wait()
        raise
    if runner.wait() != 0:
        raise RuntimeError("the page's runner ended with status %d" % runner.returncode)
    if following != len(counts):
        raise RuntimeError("the page's runs gave %d records of %d" % (following, len(counts)))


# ---- Running a host ---------------------------------------------------------


def host_run(args, arith, counts, jobs, on_record):
    if args.host in ("native", "aarch64"):
        run_process_host(host_command(args), arith, counts, jobs, on_record)
    elif args.host == "windows":
        run_windows(args, arith, counts, jobs, on_record)
    else:
        run_web(args, counts, jobs, on_record)


def host_command(args):
    launcher = args.launcher.split() if args.launcher else []
    return launcher + [os.path.abspath(args.program)]


def host_table(args, arith, count):
    """The host's table for one count, made again: (record, bytes)."""
    if args.host in ("native", "aarch64"):
        return process_table(host_command(args), arith, count)
    lines = []
    if args.host == "windows":
        kept = run_windows(args, arith, [count], 1, lines.append, keep=True)
        return lines[0], kept[count]
    folder = tempfile.mkdtemp(prefix="tabrix-proof-one-", dir=scratch_root())
    try:
        run_web(args, [count], 1, lines.append, keep=folder)
        return lines[0], read_table(os.path.join(folder, "%d.INC" % count))
    finally:
        shutil.rmtree(folder, ignore_errors=True)


class FirstDifference(Exception):
    """Ends a proof at the first count that differs (--stop)."""


class Progress:
    """A line kept up to date on a terminal: the counts done, their rate and
    the time left."""

    def __init__(self, label, total):
        self.label = label
        self.total = total
        self.done = 0
        self.start = time.monotonic()
        self.shown = 0.0
        self.live = sys.stderr.isatty()

    def step(self):
        self.done += 1
        now = time.monotonic()
        if self.live and (now - self.shown >= 0.25 or self.done == self.total):
            self.shown = now
            rate = self.done / max(now - self.start, 1e-9)
            left = (self.total - self.done) / rate if rate > 0 else 0
            sys.stderr.write(
                "\r\x1b[K%s: %d/%d counts, %.0f/s, %s left"
                % (self.label, self.done, self.total, rate, clock(left))
            )
            sys.stderr.flush()

    def end(self):
        if self.live:
            sys.stderr.write("\r\x1b[K")
            sys.stderr.flush()
        return time.monotonic() - self.start


def clock(seconds):
    seconds = int(seconds + 0.5)
    return "%d:%02d" % (seconds // 60, seconds % 60)


# ---- The recorded digests ---------------------------------------------------


def data_file(arith):
    return os.path.join(DATA, "proof-%s.txt.gz" % arith)


def load_recorded(arith):
    """(digest over all tables, {count: short record})."""
    digest = None
    records = {}
    with gzip.open(data_file(arith), "rt", encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("# all "):
                digest = line[len("# all ") :]
            elif line and not line.startswith("#"):
                records[int(line.split(" ", 1)[0])] = line
    return digest, records


def first_difference(ours, theirs):
    """The first line that differs between two tables: (number, ours, theirs)."""
    a = ours.split(b"\n")
    b = theirs.split(b"\n")
    for i in range(max(len(a), len(b))):
        x = a[i] if i < len(a) else None
        y = b[i] if i < len(b) else None
        if x != y:
            return i + 1, x, y
    return None


def show(line):
    """A line of a table as text, without its CR LF."""
    if line is None:
        return "(none: the table ends before)"
    return repr(line.decode("latin-1").removesuffix("\r"))


def explain(args, arith, count, recorded):
    """Names the count that differs and its first line against x86-64."""
    ours, table = host_table(args, arith, count)
    print("  first count that differs: %d" % count)
    print("    recorded (x86-64): %s" % recorded)
    print("    %-17s %s" % (args.host + ":", short_line(ours)))
    reference = [os.path.abspath(args.reference)]
    theirs, reference_table = process_table(reference, arith, count)
    if short_line(theirs) != recorded:
        print("    (the x86-64 program at hand no longer gives the recorded record: %s)" % theirs)
    if table is None or reference_table is None:
        print("    only one of the two programs wrote a table")
        return
    where = first_difference(table, reference_table)
    if where is None:
        print("    the two tables are the same; the status or error line differs")
    else:
        number, x, y = where
        width = max(len("x86-64:"), len(args.host) + 1)
        print("    first differing line, line %d of the table of %d steps:" % (number, count))
        print("      %-*s %s" % (width, "x86-64:", show(y)))
        print("      %-*s %s" % (width, args.host + ":", show(x)))


def check(args):
    counts = sample_counts() if args.sample else all_counts()
    jobs = args.jobs or os.cpu_count() or 1
    ariths = args.arith.split(",")
    if args.host == "windows":
        args.wine = Wine(args.prefixes or jobs)
    failed = False
    summaries = []
    try:
        for arith in ariths:
            digest, recorded = load_recorded(arith)
            total = hashlib.sha256()
            progress = Progress("%s %s" % (args.host, arith), len(counts))
            state = {"first": None, "differ": 0, "bytes": 0}

            def on_record(line, recorded=recorded, state=state, progress=progress, total=total):
                total.update(line.encode() + b"\n")
                count = int(line.split(" ", 1)[0])
                size = line.split(" ")[2]
                if size != "-":
                    state["bytes"] += int(size)
                if short_line(line) != recorded.get(count):
                    state["differ"] += 1
                    if state["first"] is None:
                        state["first"] = count
                    if args.stop:
                        raise FirstDifference()
                progress.step()

            stopped = False
            try:
                host_run(args, arith, counts, jobs, on_record)
            except FirstDifference:
                stopped = True
            seconds = progress.end()
            counted = "%d counts (%s)" % (len(counts), "the sample" if args.sample else "all")
            if stopped:
                counted = "stopped there, %d of %s" % (progress.done + 1, counted)
            what = "%s, %.1f GB of tables, %s" % (counted, state["bytes"] / 1e9, clock(seconds))
            if state["first"] is not None:
                failed = True
                summaries.append(
                    "%s %s: FAILED, %s%d of %d counts differ from x86-64, the first %d; %s"
                    % (
                        args.host,
                        arith,
                        "at least " if stopped else "",
                        state["differ"],
                        len(counts),
                        state["first"],
                        what,
                    )
                )
                print("%s %s:" % (args.host, arith))
                explain(args, arith, state["first"], recorded.get(state["first"]))
            elif not args.sample and total.hexdigest() != digest:
                failed = True
                summaries.append(
                    "%s %s: FAILED, every count's record matches but the digest over all is %s, not %s"
                    % (args.host, arith, total.hexdigest(), digest)
                )
            elif args.sample:
                summaries.append("%s %s: %s, each as on x86-64" % (args.host, arith, what))
            else:
                summaries.append(
                    "%s %s: %s, digest %s as on x86-64"
                    % (args.host, arith, what, total.hexdigest()[:16])
                )
    finally:
        if args.host == "windows":
            args.wine.close()
    for line in summaries:
        print(line)
    return 1 if failed else 0


def record(args):
    if platform.machine() not in ("x86_64", "AMD64"):
        print("the digests are those of the x86-64 program: record them on x86-64", file=sys.stderr)
        return 2
    counts = all_counts()
    jobs = args.jobs or os.cpu_count() or 1
    command = [os.path.abspath(args.program)]
    for arith in ARITHMETICS:
        lines = []
        progress = Progress("record %s" % arith, len(counts))

        def on_record(line, lines=lines, progress=progress):
            lines.append(line)
            progress.step()

        run_process_host(command, arith, counts, jobs, on_record)
        seconds = progress.end()
        total = hashlib.sha256("".join(line + "\n" for line in lines).encode()).hexdigest()
        name = data_file(arith)
        with open(name, "wb") as raw:
            # No name or time in the gzip header: the same tables give the
            # same file.
            with gzip.GzipFile(fileobj=raw, mode="wb", filename="", mtime=0) as f:
                head = (
                    "# Every table of %d to %d steps as the x86-64 program writes it, %s\n"
                    "# arithmetic (%s); recorded by tools/proof.py record (make proof-record).\n"
                    "# Per count: N STATUS SIZE SHA-256 [\"error line\"], the table's SHA-256 cut\n"
                    "# to %d hex digits; the digest over all is that of the full lines in order.\n"
                    % (FIRST, LAST, arith, "87 unset" if arith == "unit" else "87=N", SHORT)
                )
                f.write(head.encode())
                f.write(("# all %s\n" % total).encode())
                for line in lines:
                    f.write((short_line(line) + "\n").encode())
        print("%s: %d counts, %s, digest %s" % (arith, len(counts), clock(seconds), total))
    return 0


def compare(args):
    """Two builds, count by count: the table, the exit status, the streams."""
    old, new = (os.path.realpath(p) for p in (args.old, args.new))
    counts = list(range(args.first, args.last + 1))
    runs = 0
    differences = 0
    for arith in ARITHMETICS:
        records = {}
        for name, program in (("old", old), ("new", new)):
            lines = records.setdefault(name, [])
            progress = Progress("%s %s" % (name, arith), len(counts))

            def on_record(line, lines=lines, progress=progress):
                lines.append(line)
                progress.step()

            run_process_host([program], arith, counts, args.jobs, on_record, streams=True)
            progress.end()
        for a, b in zip(records["old"], records["new"]):
            runs += 1
            if a == b:
                continue
            x, y = a.split(" "), b.split(" ")
            what = []
            if x[2:4] != y[2:4]:
                what.append("table file")
            if x[1] != y[1]:
                what.append("exit status")
            if x[-1] != y[-1]:
                what.append("streams")
            differences += len(what)
            for w in what:
                print("differs: %s, %s steps, %s" % (arith, x[0], w), flush=True)
    if differences:
        print("%d differences in %d runs" % (differences, runs))
        return 1
    print(
        "no difference in %d runs (counts %d..%d, the unit and the software arithmetic)"
        % (runs, args.first, args.last)
    )
    return 0


def checksums(args):
    """tests/data/table_checksums.txt, on standard output."""
    if platform.machine() not in ("x86_64", "AMD64"):
        print("the reference tables are those of the x86-64 program: run this on x86-64", file=sys.stderr)
        return 2
    lines = []
    run_process_host([os.path.abspath(args.program)], "unit", CHECKSUM_COUNTS, 1, lines.append)
    out = [
        "# steps, size in bytes, SHA-256 of the table file, as the x86-64 program writes it",
        "# (tools/proof.py checksums). One step ends with the error of its only row:",
        "# its file is the header's first block.",
    ]
    for line in lines:
        count, status, size, digest = line.split(" ")[:4]
        if count != "1" and status != "0":
            print("%s steps: the program ended with status %s" % (count, status), file=sys.stderr)
            return 1
        if size == "-":
            print("%s steps: the program wrote no table" % count, file=sys.stderr)
            return 1
        out.append("%s %s %s" % (count, size, digest))
    sys.stdout.write("".join(line + "\n" for line in out))
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    sub = parser.add_subparsers(dest="command", required=True)
    c = sub.add_parser("check")
    c.add_argument("host", choices=("native", "aarch64", "windows", "web"))
    c.add_argument("--program", help="the host's program")
    c.add_argument("--launcher", help="what runs the program (qemu-aarch64 -L ...)")
    c.add_argument("--runner", help="the Windows runner, proof-windows-runner.exe")
    c.add_argument("--dist", help="the page's files: tabrix.js and tabrix.wasm")
    c.add_argument(
        "--web-runner",
        default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "proof-web.mjs"),
    )
    c.add_argument("--reference", required=True, help="the x86-64 program")
    c.add_argument("--arith", default="unit,software", help="unit, software or both")
    c.add_argument("--sample", action="store_true", help="every 97th count and the edges")
    c.add_argument("--stop", action="store_true", help="end at the first count that differs")
    c.add_argument("--jobs", type=int, default=0, help="runs at a time (default: the cores)")
    c.add_argument(
        "--prefixes", type=int, default=0, help="windows: wine prefixes (default: one a job)"
    )
    r = sub.add_parser("record")
    r.add_argument("program", help="the x86-64 program")
    r.add_argument("--jobs", type=int, default=0)
    m = sub.add_parser("compare")
    m.add_argument("old", help="the build before the change: its program")
    m.add_argument("new", help="the build after it")
    m.add_argument("first", type=int, nargs="?", default=1)
    m.add_argument("last", type=int, nargs="?", default=32767)
    m.add_argument("--jobs", type=int, default=4)
    k = sub.add_parser("checksums")
    k.add_argument("program", help="the x86-64 program")
    args = parser.parse_args()
    if args.command == "record":
        return record(args)
    if args.command == "compare":
        return compare(args)
    if args.command == "checksums":
        return checksums(args)
    return check(args)


if __name__ == "__main__":
    sys.exit(main())
