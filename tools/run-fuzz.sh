#!/bin/bash
# Builds the libFuzzer targets (the fuzz preset: clang++, in build-fuzz) and
# runs each for a bounded time over its seed corpus, fuzz/corpus/<target>,
# copied to a temporary directory so that the tree is left as it is; and
# the page's script's targets, fuzz/fuzz_<unit>.mjs, seeded random loops
# run by node for the same time (the seed is printed, TABRIX_FUZZ_SEED
# sets it).
#
#   tools/run-fuzz.sh [seconds per target] [target...]
#   tools/run-fuzz.sh 20                     every target, 20 s each (CI)
#   tools/run-fuzz.sh 300 fuzz_console       one target, 5 minutes
#   JOBS=6 tools/run-fuzz.sh 600             every target, at most 6 at once
#
# The targets run side by side, each a process of its own, at most JOBS
# (by default every processor) at a time; the build uses JOBS too.
# A target may have flags of its own for libFuzzer in fuzz/<target>.options
# (one line, e.g. -max_len=512 where longer inputs only repeat what shorter
# ones reach, and would slow the run down).
#
# Prints, per target, the inputs executed, the crashes, and the coverage
# libFuzzer counted. A crash (a failed check, a sanitizer report, a time-out
# or running out of memory) fails the run; the input that caused it is kept
# in build-fuzz/fuzz-artifacts/<target>/, and running the target on that
# file alone shows the report again:
#
#   build-fuzz/fuzz/<target> build-fuzz/fuzz-artifacts/<target>/crash-...
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-20}
shift || true
jobs=${JOBS:-$(nproc)}
build=build-fuzz

tools/install-deps.sh fuzz
start=$(date +%s)
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
built=$(date +%s)

if [ "$#" -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for t in "$build"/fuzz/fuzz_*; do
    [ -x "$t" ] && targets+=("$(basename "$t")")
  done
  for t in fuzz/fuzz_*.mjs; do
    [ -f "$t" ] && targets+=("$(basename "$t" .mjs)")
  done
fi
[ "${#targets[@]}" -gt 0 ] || { echo "no fuzz targets in $build/fuzz" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

# One target's run, its log and its status in $work/<target>/.
run_target() {
  local t=$1 corpus=$work/$1/corpus artifacts=$build/fuzz-artifacts/$1 status=0
  # A target's own libFuzzer flags, when it has any: fuzz/<target>.options.
  local options=()
  if [ -f "fuzz/$t.mjs" ]; then
    node "fuzz/$t.mjs" "$seconds" "$artifacts" >"$work/$t/log" 2>&1 || status=$?
    echo "$status" >"$work/$t/status"
    return
  fi
  if [ -f "fuzz/$t.options" ]; then read -ra options <"fuzz/$t.options"; fi
  "$build/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$artifacts/" "${options[@]}" "$corpus" \
    >"$work/$t/log" 2>&1 || status=$?
  echo "$status" >"$work/$t/status"
}

# The targets run side by side, at most $jobs at a time (JOBS, by default
# every processor): each is one process on one processor.
running=0
for t in "${targets[@]}"; do
  corpus=$work/$t/corpus
  artifacts=$build/fuzz-artifacts/$t
  rm -rf "$artifacts"
  mkdir -p "$corpus" "$artifacts"
  if [ -d "fuzz/corpus/$t" ]; then cp fuzz/corpus/"$t"/* "$corpus"/; fi
  if [ -f "fuzz/$t.mjs" ]; then
    echo "== $t: $seconds s, a seeded random loop"
  else
    echo "== $t: $seconds s over $(find "$corpus" -type f | wc -l) seed inputs"
  fi
  if [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
  run_target "$t" &
  running=$((running + 1))
done
wait

failed=0
summary=()
for t in "${targets[@]}"; do
  log=$work/$t/log
  status=$(cat "$work/$t/status")
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  # The last status line: "#N DONE cov: C ft: F corp: K/..." (or the last
  # one before a crash).
  last=$(grep -E '^#[0-9]+' "$log" | tail -1 || true)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  corp=$(sed -n 's/.* corp: \([0-9]*\).*/\1/p' <<<"$last")
  crashes=$(grep -c 'Test unit written to' "$log" || true)
  if [ "$status" -ne 0 ]; then
    failed=1
    [ "$crashes" -gt 0 ] || crashes=1
    echo "-- $t failed (exit status $status):"
    grep -v -E '^#[0-9]+|^INFO:|^\s*$' "$log" | head -60
  fi
  if [ -f "fuzz/$t.mjs" ]; then
    seed=$(sed -n 's/^INFO: seed \([0-9]*\).*/\1/p' "$log")
    line="$t: ${runs:-0} cases, $crashes crashes, seed ${seed:-?}"
  else
    line="$t: ${runs:-0} executions, $crashes crashes, coverage ${cov:-?} edges, ${ft:-?} features, corpus ${corp:-?} inputs"
  fi
  echo "$line"
  summary+=("$line")
done

echo
echo "fuzzing, $seconds s per target, at most $jobs at a time (build $((built - start)) s, runs $(($(date +%s) - built)) s):"
printf '  %s\n' "${summary[@]}"
exit "$failed"
