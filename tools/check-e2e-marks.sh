#!/bin/bash
# Shows that every end-to-end test that needs a terminal says so: the
# suite built as for a host without a terminal (the without-terminal preset,
# TABRIX_E2E_AS_WITHOUT_TERMINAL in build-check/without-terminal) must pass, each such test skipped with
# its reason; a test that starts the program on a pseudo-terminal without
# TABRIX_NEEDS_TERMINAL() fails there.
#
#   tools/check-e2e-marks.sh
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${JOBS:-$(nproc)}
build=build-check/without-terminal
tools/install-deps.sh >/dev/null
cmake --preset without-terminal >/dev/null
cmake --build --preset without-terminal -j "$jobs"
ctest --preset without-terminal -j "$jobs" | tee "$build/ctest.log"
skipped=$(grep -cF '***Skipped' "$build/ctest.log" || true)
echo "check-e2e-marks: $skipped tests skipped for want of a terminal, none failed"
