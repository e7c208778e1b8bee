#!/bin/bash
# Builds the program and its whole test suite with warnings as errors, with
# g++ and with clang++, in each build type given (Release by default), each
# in build-check/<compiler>-<type>: the presets gcc-release and
# clang-release, or another type in a folder of its own. With --test the
# suite of each build is run too: the optimiser of another compiler or level
# is one more way for a fault to show.
#
#   tools/check-builds.sh [--test] [Debug|Release|RelWithDebInfo|MinSizeRel ...]
set -euo pipefail
cd "$(dirname "$0")/.."

run_tests=no
if [ "${1:-}" = --test ]; then
  run_tests=yes
  shift
fi
types=("$@")
[ ${#types[@]} -gt 0 ] || types=(Release)
jobs=${JOBS:-$(nproc)}

tools/install-deps.sh fuzz >/dev/null  # clang++ comes with the fuzz group
for type in "${types[@]}"; do
  for compiler in gcc clang; do
    build=build-check/$compiler-$type
    echo "== $compiler $type ($build)"
    cmake --preset "$compiler-release" -B "$build" -DCMAKE_BUILD_TYPE="$type" >/dev/null
    cmake --build "$build" -j "$jobs"
    if [ "$run_tests" = yes ]; then
      (cd "$build" && ctest --output-on-failure -j "$jobs" --no-tests=error)
    fi
  done
done
