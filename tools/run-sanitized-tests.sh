#!/bin/bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer (the
# asan preset, in build-asan) and runs the whole test suite there: the unit
# tests, and the end-to-end and PIC tests, which then run a sanitized program.
#
#   tools/run-sanitized-tests.sh [ctest arguments...]    e.g. -L e2e
#
# A sanitizer report fails the run, in three ways:
#   - the process stops at its first report with a status of its own, 99
#     for ASan and 98 for UBSan (1 in a program that a test starts with an
#     environment of its own, without the settings), so its test fails;
#   - ASan writes the report to a file in build-asan/sanitizer-logs
#     (log_path in ASAN_OPTIONS of the asan test preset), out of reach of a
#     test that reads or throws away the output: any file there fails the
#     run, and its text is printed;
#   - UBSan, as g++ links it beside ASan, writes to standard error whatever
#     log_path says: the output of every test, passed or failed, is looked
#     through for reports in ctest's log of the run.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${JOBS:-$(nproc)}
build=build-asan
logs=$build/sanitizer-logs

tools/install-deps.sh
start=$(date +%s)
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
built=$(date +%s)

rm -rf "$logs"
mkdir -p "$logs"
status=0
ctest --preset asan -j "$jobs" "$@" || status=$?
finished=$(date +%s)

# Reports that reached a test's output, its terminal screen included, are
# in the log of the whole run even when the test passed.
found=$(grep -n -E "runtime error:|ERROR: (Address|Leak)Sanitizer" "$build/Testing/Temporary/LastTest.log" || true)
if [ -n "$found" ]; then
  echo
  echo "sanitizer reports in the output of the tests ($build/Testing/Temporary/LastTest.log):"
  echo "$found"
  [ "$status" -ne 0 ] || status=1
fi
reports=$(find "$logs" -type f | sort)
if [ -n "$reports" ]; then
  echo
  echo "sanitizer reports in $logs:"
  for r in $reports; do
    echo "==== $r"
    cat "$r"
  done
  [ "$status" -ne 0 ] || status=1
fi

echo "sanitized build: $((built - start)) s, tests: $((finished - built)) s," \
  "report files: $(echo "$reports" | grep -c . || true)," \
  "report lines in the output: $(echo "$found" | grep -c . || true)"
exit "$status"
