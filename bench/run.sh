#!/bin/bash
# Every benchmark of tabrix, side by side in one run, and a Markdown report
# of the figures (printed, and left in $BENCH_BUILD/bench-out/report.md):
#
#   bench/run.sh
#
#   - the largest table (32767 steps) from the answer to the end, against
#     dd bs=128 writing the same bytes to the same file system and against a
#     plain Python 3 script that writes them (both checked byte for byte);
#   - the time to the first prompt, with a terminal that answers the cursor
#     position report at once and with one that never answers;
#   - the program's peak memory and its heap allocations after start-up;
#   - its write(2) calls to the table file (strace, where it can trace);
#   - ComputeRowValue rows per second, both kinds of arithmetic, beside a
#     plain double cosine loop.
#
# Whole processes are timed by hyperfine; the program runs on a
# pseudo-terminal driven by bench/pty_drive.cpp, which also times the span
# from the answer to the end from inside. Settings, from the environment:
#   BENCH_BUILD  the build directory (build-bench), configured for Release
#   BENCH_DIR    where the tables are written (BENCH_BUILD/bench-out)
#   RUNS         runs per hyperfine command and per inside timing (30)
#   JOBS         the jobs of the build (all the cores)
#   PYTHON       the Python 3 to compare with (/usr/bin/python3)
#   BASELINE     a Release build directory of an earlier version, configured
#                with -DTABRIX_BUILD_BENCH=ON and its tabrix and tabrix-bench
#                built: its program and its rows are measured in the same
#                run, beside this version's, and must write the same table
# What it needs: tools/install-deps.sh bench
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=$(realpath -m "${BENCH_BUILD:-build-bench}")
OUT=$(realpath -m "${BENCH_DIR:-$BUILD/bench-out}")
RUNS=${RUNS:-30}
PYTHON=${PYTHON:-/usr/bin/python3}
STEPS=32767
export LANG=C.UTF-8

for tool in hyperfine /usr/bin/time "$PYTHON" dd cmp cmake; do
  if ! command -v "$tool" >/dev/null; then
    echo "bench/run.sh: $tool is missing; run tools/install-deps.sh bench" >&2
    exit 1
  fi
done

# The machine may be shared: its load is reported beside the figures.
LOAD_BEFORE=$(cut -d' ' -f1-3 /proc/loadavg)
echo "== building in $BUILD" >&2
cmake --preset bench -B "$BUILD" >/dev/null  # Release, with the benchmarks
cmake --build "$BUILD" -j "${JOBS:-$(nproc)}" \
  --target tabrix tabrix-bench tabrix-pty-drive tabrix-alloc-count >/dev/null

TABRIX=$BUILD/tabrix
DRIVE=$BUILD/bench/tabrix-pty-drive
SHIM=$BUILD/bench/tabrix-alloc-count.so
SCRIPT=$ROOT/bench/cosine_table.py
BEFORE=""
if [ -n "${BASELINE:-}" ]; then
  BEFORE=$(realpath "$BASELINE")
  for file in tabrix bench/tabrix-bench; do
    if [ ! -x "$BEFORE/$file" ]; then
      echo "bench/run.sh: BASELINE has no $file" >&2
      exit 1
    fi
  done
fi
rm -rf "$OUT"
mkdir -p "$OUT"
cd "$OUT"

echo "== the same bytes three ways" >&2
"$DRIVE" --cwd "$OUT" "$TABRIX" tabrix.inc "$STEPS"
"$PYTHON" "$SCRIPT" python.inc "$STEPS"
dd if=tabrix.inc of=dd.inc bs=128 status=none
cmp tabrix.inc python.inc
cmp tabrix.inc dd.inc
if [ -n "$BEFORE" ]; then
  "$DRIVE" --cwd "$OUT" "$BEFORE/tabrix" before.inc "$STEPS"
  cmp tabrix.inc before.inc
fi
stat -c %s tabrix.inc >size.txt

echo "== whole processes (hyperfine)" >&2
# The source of dd's bytes is read once first, so that it comes from the
# page cache as the program's computed bytes come from memory.
cat tabrix.inc >/dev/null
before=()
if [ -n "$BEFORE" ]; then
  before=(-n "before: tabrix, unit arithmetic"
    "$DRIVE --cwd $OUT --env 87=Y $BEFORE/tabrix t.inc $STEPS"
    -n "before: tabrix, software arithmetic"
    "$DRIVE --cwd $OUT --env 87=N $BEFORE/tabrix t.inc $STEPS")
fi
hyperfine -N --style basic --warmup 5 --runs "$RUNS" --export-json table.json \
  "${before[@]}" \
  -n "tabrix, unit arithmetic" \
  "$DRIVE --cwd $OUT --env 87=Y $TABRIX t.inc $STEPS" \
  -n "tabrix, software arithmetic" \
  "$DRIVE --cwd $OUT --env 87=N $TABRIX t.inc $STEPS" \
  -n "tabrix, 0 steps" \
  "$DRIVE --cwd $OUT $TABRIX z.inc 0" \
  -n "dd bs=128" \
  "dd if=$OUT/tabrix.inc of=$OUT/d.inc bs=128 status=none" \
  -n "dd bs=128, nothing to copy" \
  "dd if=/dev/null of=$OUT/e.inc bs=128 status=none" \
  -n "python3 script" \
  "$PYTHON $SCRIPT $OUT/p.inc $STEPS" >&2

hyperfine -N --style basic --warmup 3 --runs "$RUNS" --export-json prompt.json \
  -n "cursor report answered" \
  "$DRIVE --until-prompt $TABRIX x 1" \
  -n "cursor report never answered" \
  "$DRIVE --until-prompt --no-cursor-report $TABRIX x 1" >&2

echo "== inside timings, peak memory" >&2
for ((i = 0; i < RUNS; i++)); do
  "$DRIVE" --cwd "$OUT" --env 87=Y --report inside-unit.txt "$TABRIX" t.inc "$STEPS"
  "$DRIVE" --cwd "$OUT" --env 87=N --report inside-software.txt "$TABRIX" t.inc "$STEPS"
  "$DRIVE" --until-prompt --report prompt-answered.txt "$TABRIX" x 1
  "$DRIVE" --until-prompt --no-cursor-report --report prompt-silent.txt "$TABRIX" x 1
  if [ -n "$BEFORE" ]; then
    "$DRIVE" --cwd "$OUT" --env 87=Y --report before-unit.txt "$BEFORE/tabrix" t.inc "$STEPS"
    "$DRIVE" --cwd "$OUT" --env 87=N --report before-software.txt "$BEFORE/tabrix" t.inc "$STEPS"
  fi
done
/usr/bin/time -f %M -o rss-dd.txt dd if=tabrix.inc of=d.inc bs=128 status=none
/usr/bin/time -f %M -o rss-python.txt "$PYTHON" "$SCRIPT" p.inc "$STEPS"

echo "== heap allocations" >&2
TABRIX_ALLOC_REPORT=$OUT/alloc.txt "$DRIVE" --cwd "$OUT" --preload "$SHIM" "$TABRIX" a.inc "$STEPS"
cmp a.inc tabrix.inc

echo "== system calls" >&2
if command -v strace >/dev/null &&
  strace -qq -o /dev/null -e trace=write /bin/true >/dev/null 2>&1; then
  strace -f -qq -o strace.txt -e trace=openat,write,close \
    "$DRIVE" --cwd "$OUT" "$TABRIX" s.inc "$STEPS"
else
  echo "strace cannot trace here: no system call figures" >strace-skipped.txt
fi

echo "== ComputeRowValue" >&2
# Ten repetitions each, the two versions taking turns, for the spread.
for ((i = 0; i < 5; i++)); do
  "$BUILD/bench/tabrix-bench" --benchmark_repetitions=2 --benchmark_format=json \
    >"rows-$i.json"
  if [ -n "$BEFORE" ]; then
    "$BEFORE/bench/tabrix-bench" --benchmark_repetitions=2 --benchmark_format=json \
      >"before-rows-$i.json"
  fi
done

{
  echo "Machine: $(nproc) cores, $(sed -n 's/^model name\s*: //p' /proc/cpuinfo | head -1)," \
    "Linux $(uname -r); tables on $(stat -f -c %T "$OUT");" \
    "$(hyperfine --version), $("$PYTHON" --version), $(dd --version | head -1)."
  echo
  echo "Load average (1, 5, 15 minutes) at the start: $LOAD_BEFORE;" \
    "at the end: $(cut -d' ' -f1-3 /proc/loadavg)."
} >machine.txt
"$PYTHON" "$ROOT/bench/report.py" "$OUT" "$RUNS" | tee report.md
