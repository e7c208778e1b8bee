#!/bin/bash
# clang-tidy over every source under src/ with the checks of .clang-tidy,
# each finding an error. It reads the compile commands of a configured build
# directory (CMake writes compile_commands.json there):
#
#   tools/check-tidy.sh [BUILD_DIR]      (default: build)
#   tools/check-tidy.sh build-windows    the Windows host, with the headers
#                                        of MinGW-w64 (make windows first)
#
# Exits 0 when nothing is found; otherwise prints the findings and fails.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

tidy=""
for candidate in clang-tidy clang-tidy-14; do
  if command -v "$candidate" >/dev/null; then
    tidy=$candidate
    break
  fi
done
if [ -z "$tidy" ]; then
  echo "check-tidy: clang-tidy is missing; run tools/install-deps.sh health" >&2
  exit 1
fi
if [ ! -f "$build/compile_commands.json" ]; then
  echo "check-tidy: no $build/compile_commands.json; configure first: cmake -S . -B $build" >&2
  exit 1
fi

# A build by a MinGW-w64 cross compiler: clang-tidy parses for its target,
# with the MinGW-w64 headers as the system's (the sysroot) and the C++
# library's headers where that compiler itself finds them.
extra=()
compiler=$(sed -n 's/^ *"command": "\([^ ]*\) .*/\1/p' "$build/compile_commands.json" | head -1)
case "$(basename "$compiler")" in
  *-w64-mingw32-*)
    triple=$(basename "$compiler" | sed 's/-g++.*//; s/-c++.*//')
    searched=$("$compiler" -E -v -x c++ /dev/null 2>&1 |
      sed -n '/<\.\.\.> search starts here/,/End of search/p' | sed -n 's/^ \(\/.*\)/\1/p')
    sysroot=$(dirname "$(realpath "$(echo "$searched" | grep "/$triple/include\$" | head -1)")")
    extra+=("--extra-arg=--target=$triple" "--extra-arg=--sysroot=$sysroot")
    while read -r dir; do
      extra+=("--extra-arg=-isystem$dir")
    done < <(echo "$searched" | grep '/c++')
    ;;
esac

# The sources this build compiles: another platform's host folder is tidied
# by a build for that platform.
mapfile -t sources < <(find src -name '*.cpp' | sort | while read -r f; do
  if grep -q -F "$(pwd)/$f" "$build/compile_commands.json"; then echo "$f"; fi
done)
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
# One clang-tidy per source, as many at once as there are cores, each into
# a log of its own so that the findings do not interleave.
extra_args=""
if [ ${#extra[@]} -gt 0 ]; then extra_args=$(printf '%q ' "${extra[@]}"); fi
export tidy build logs extra_args
printf '%s\n' "${sources[@]}" | xargs -P "$(nproc)" -I{} bash -c \
  'eval "extra=($extra_args)"; "$tidy" -p "$build" --quiet --warnings-as-errors="*" "${extra[@]}" "$1" >"$logs/$(echo "$1" | tr / _).log" 2>&1 || true' \
  _ {}
# A finding in a header shows once for each source that includes it.
findings=$(cat "$logs"/*.log | grep -E '(warning|error): .*\[[a-z0-9.,-]+\]$' | sort -u || true)
if [ -n "$findings" ]; then
  echo "$findings" >&2
  echo "check-tidy: $(echo "$findings" | wc -l) findings; for the context of one: $tidy -p $build FILE" >&2
  exit 1
fi
if grep -q -E 'error: ' "$logs"/*.log; then
  cat "$logs"/*.log >&2
  echo "check-tidy: clang-tidy failed" >&2
  exit 1
fi
echo "check-tidy: ${#sources[@]} sources, no findings"
