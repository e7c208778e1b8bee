#!/usr/bin/env python3
"""Turns what bench/run.sh left in its directory into a Markdown report.

    report.py DIR RUNS
"""
import json
import re
import statistics
import sys
from pathlib import Path

BLOCK = 128


def hyperfine(path: Path) -> dict:
    return {r["command"]: r for r in json.loads(path.read_text())["results"]}


def ms(seconds: float) -> str:
    return f"{seconds * 1000:.1f} ms"


def figures(path: Path) -> list:
    """The key=value lines of tabrix-pty-drive --report."""
    rows = []
    for line in path.read_text().splitlines():
        rows.append({k: int(v) for k, v in (f.split("=") for f in line.split())})
    return rows


def median_of(rows: list, key: str) -> float:
    return statistics.median(r[key] for r in rows)


def spread(values: list, scale: float, unit: str) -> str:
    """The median and, for the shared machine's noise, the range and quartiles."""
    q = statistics.quantiles(values, n=4) if len(values) > 1 else [values[0]] * 3
    return (f"{q[1] / scale:.1f} {unit} (quartiles {q[0] / scale:.1f} to {q[2] / scale:.1f},"
            f" range {min(values) / scale:.1f} to {max(values) / scale:.1f})")


def row_times(out: Path, prefix: str) -> dict:
    """ns per row of each benchmark, over every repetition of every file."""
    times = {}
    for path in sorted(out.glob(f"{prefix}rows-*.json")):
        for b in json.loads(path.read_text())["benchmarks"]:
            if b.get("run_type") == "iteration":
                times.setdefault(b["run_name"], []).append(b["real_time"])
    return times


def system_calls(path: Path, size: int) -> list:
    """The program's writes to its table file and to the terminal."""
    text = path.read_text()
    opened = re.search(r'^(\d+)\s+openat\([^"]*"s\.inc".*= (\d+)$', text, re.M)
    if opened is None:
        return ["| the table file's open | not found in the trace |"]
    pid, fd = opened.group(1), opened.group(2)
    tty = re.search(rf'^{pid}\s+openat\([^"]*"/dev/tty".*= (\d+)$', text, re.M)
    sizes = [int(m.group(1)) for m in
             re.finditer(rf'^{pid}\s+write\({fd}, .*, (\d+)\)\s+= \d+$', text, re.M)]
    terminal = 0
    if tty is not None:
        terminal = len(re.findall(rf'^{pid}\s+write\({tty.group(1)}, ', text, re.M))
    full = sum(1 for s in sizes[:-1] if s == BLOCK)
    expected = size // BLOCK + 1
    return [
        f"| writes to the table file | {len(sizes)} (expected {expected}: "
        f"{size // BLOCK} blocks of {BLOCK} bytes and one of {size % BLOCK}) |",
        f"| of them 128 bytes, before the last | {full} of {max(len(sizes) - 1, 0)} |",
        f"| the last write | {sizes[-1] if sizes else '-'} bytes |",
        f"| writes to the terminal | {terminal} (one per statement and per echo) |",
    ]


def main() -> None:
    out, runs = Path(sys.argv[1]), int(sys.argv[2])
    size = int((out / "size.txt").read_text())
    table = hyperfine(out / "table.json")
    prompt = hyperfine(out / "prompt.json")
    inside_unit = figures(out / "inside-unit.txt")
    inside_soft = figures(out / "inside-software.txt")
    answered = figures(out / "prompt-answered.txt")
    silent = figures(out / "prompt-silent.txt")

    med = {name: r["median"] for name, r in table.items()}
    dd = med["dd bs=128"]
    dd_net = dd - med["dd bs=128, nothing to copy"]
    unit_inside = median_of(inside_unit, "answer_us") / 1e6
    soft_inside = median_of(inside_soft, "answer_us") / 1e6
    unit_net = med["tabrix, unit arithmetic"] - med["tabrix, 0 steps"]
    soft_net = med["tabrix, software arithmetic"] - med["tabrix, 0 steps"]

    p = print
    p("# Benchmark figures")
    p()
    p((out / "machine.txt").read_text().strip())
    p()
    p(f"The table: {2**15 - 1} steps, {size} bytes; tabrix, `dd bs=128` and the Python script"
      " wrote byte-identical files (checked with `cmp`).")
    p()
    p(f"## Whole processes (hyperfine, {runs} runs each, medians)")
    p()
    p("| command | median | mean ± σ | user | system | median / dd |")
    p("|---|---|---|---|---|---|")
    for name, r in table.items():
        p(f"| {name} | {ms(r['median'])} | {ms(r['mean'])} ± {ms(r['stddev'])} "
          f"| {ms(r['user'])} | {ms(r['system'])} | {r['median'] / dd:.2f} |")
    p()
    p("The tabrix lines include the pseudo-terminal, the start-up and the dialogue;"
      " \"0 steps\" is that part alone. User and system times are hyperfine's means,"
      " the drive's included.")
    p()
    p("## The table from the answer to the end, against the 128-byte floor")
    p()
    p("| | tabrix, unit arithmetic | tabrix, software arithmetic | dd bs=128 |")
    p("|---|---|---|---|")
    p(f"| from the answer to the end, timed inside (median of {runs}) "
      f"| {ms(unit_inside)} | {ms(soft_inside)} | - |")
    p(f"| whole process less the same with nothing to do "
      f"| {ms(unit_net)} | {ms(soft_net)} | {ms(dd_net)} |")
    p(f"| dd's whole process | | | {ms(dd)} |")
    p(f"| **ratio: answer to end / dd's whole process** "
      f"| **{unit_inside / dd:.2f}** | **{soft_inside / dd:.2f}** | 1 |")
    p(f"| ratio: net / dd's net | {unit_net / dd_net:.2f} | {soft_net / dd_net:.2f} | 1 |")
    p()
    goal = "met" if unit_inside / dd <= 1.10 else "not met"
    p(f"Goal, within 1.10x of dd with the default (unit) arithmetic: {goal}.")
    p()
    p(f"The spread of the inside timings ({runs} runs each), answer to end:")
    p()
    p("| | median, quartiles and range |")
    p("|---|---|")
    before = (out / "before-unit.txt").exists()
    kinds = [("unit arithmetic", inside_unit), ("software arithmetic", inside_soft)]
    if before:
        kinds += [("before: unit arithmetic", figures(out / "before-unit.txt")),
                  ("before: software arithmetic", figures(out / "before-software.txt"))]
    for name, rows in kinds:
        p(f"| {name} | {spread([r['answer_us'] for r in rows], 1000, 'ms')} |")
    p(f"| dd bs=128, whole process (hyperfine) "
      f"| {spread(table['dd bs=128']['times'], 1e-3, 'ms')} |")
    p()
    if before:
        p("## Before and after, side by side in this run")
        p()
        p("| | before | after | after / before |")
        p("|---|---|---|---|")
        for kind, key in (("unit", "before-unit.txt"), ("software", "before-software.txt")):
            old_inside = median_of(figures(out / key), "answer_us") / 1e6
            new_inside = unit_inside if kind == "unit" else soft_inside
            p(f"| answer to end, {kind} arithmetic (inside, median) | {ms(old_inside)} "
              f"| {ms(new_inside)} | {new_inside / old_inside:.2f} |")
            p(f"| the same / dd's whole process | {old_inside / dd:.2f} "
              f"| {new_inside / dd:.2f} | |")
            old_whole = med[f"before: tabrix, {kind} arithmetic"]
            new_whole = med[f"tabrix, {kind} arithmetic"]
            p(f"| whole process, {kind} arithmetic (hyperfine, median) | {ms(old_whole)} "
              f"| {ms(new_whole)} | {new_whole / old_whole:.2f} |")
        new_rows = row_times(out, "")
        old_rows = row_times(out, "before-")
        for name in new_rows:
            if name in old_rows:
                o = statistics.median(old_rows[name])
                n = statistics.median(new_rows[name])
                p(f"| {name}, ns per row (median) | {o:.1f} | {n:.1f} | {n / o:.2f} |")
        p()
    python = table["python3 script"]["median"]
    whole = table["tabrix, unit arithmetic"]["median"]
    p(f"Against the Python script (whole processes): tabrix {ms(whole)}, Python {ms(python)}:"
      f" the script takes {python / whole:.2f}x the time of tabrix.")
    p()
    p("## Time to the first prompt")
    p()
    p("| terminal | whole process, killed at the prompt (hyperfine median) "
      "| fork to prompt, timed inside (median) |")
    p("|---|---|---|")
    p(f"| answers the cursor report at once | {ms(prompt['cursor report answered']['median'])} "
      f"| {median_of(answered, 'prompt_us') / 1000:.1f} ms |")
    p(f"| never answers | {ms(prompt['cursor report never answered']['median'])} "
      f"| {median_of(silent, 'prompt_us') / 1000:.1f} ms |")
    p()
    p("## Memory")
    p()
    alloc = dict(f.split("=") for f in (out / "alloc.txt").read_text().split())
    rss_dd = int((out / "rss-dd.txt").read_text().split()[-1])
    rss_py = int((out / "rss-python.txt").read_text().split()[-1])
    p("| | figure |")
    p("|---|---|")
    p(f"| tabrix peak resident size, {2**15 - 1} steps | "
      f"{median_of(inside_unit, 'maxrss_kb'):.0f} KiB |")
    p(f"| dd bs=128 peak resident size | {rss_dd} KiB |")
    p(f"| Python script peak resident size | {rss_py} KiB |")
    p(f"| tabrix heap allocations at start-up, before the first prompt "
      f"| {alloc['startup']} |")
    p(f"| tabrix heap allocations after start-up | **{alloc['after']}** |")
    p()
    p("## System calls (strace)")
    p()
    if (out / "strace.txt").exists():
        p("| | figure |")
        p("|---|---|")
        for line in system_calls(out / "strace.txt", size):
            p(line)
    else:
        p((out / "strace-skipped.txt").read_text().strip())
    p()
    p("## ComputeRowValue (Google Benchmark)")
    p()
    p("Ten repetitions of each benchmark (five runs of two), the versions taking turns.")
    p()
    p("| benchmark | time per row: median, quartiles and range | rows per second (median) |")
    p("|---|---|---|")
    for prefix, label in (("", ""), ("before-", "before: ")):
        for name, times in row_times(out, prefix).items():
            p(f"| {label}{name} | {spread(times, 1, 'ns')} "
              f"| {1e3 / statistics.median(times):.2f} M |")


if __name__ == "__main__":
    main()
