#!/bin/bash
# clang-tidy over every source under src/ with the checks of .clang-tidy,
# each finding an error, by run-clang-tidy. It reads the compile commands of a configured build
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

# Debian's clang-tidy package runs it over a compilation database with
# run-clang-tidy, one clang-tidy per core; the two come as a pair.
runner=""
tidy=""
for version in "" -14; do
  if command -v "run-clang-tidy$version" >/dev/null && command -v "clang-tidy$version" >/dev/null; then
    runner=run-clang-tidy$version
    tidy=clang-tidy$version
    break
  fi
done
if [ -z "$runner" ]; then
  echo "check-tidy: run-clang-tidy is missing; run tools/install-deps.sh health" >&2
  exit 1
fi
if [ ! -f "$build/compile_commands.json" ]; then
  echo "check-tidy: no $build/compile_commands.json; configure first: cmake --preset NAME" >&2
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
    extra+=("-extra-arg=--target=$triple" "-extra-arg=--sysroot=$sysroot")
    while read -r dir; do
      extra+=("-extra-arg=-isystem$dir")
    done < <(echo "$searched" | grep '/c++')
    ;;
esac

# The sources under src/ that this build compiles: another platform's host
# folder is tidied by a build for that platform. Every finding is an error
# (WarningsAsErrors in .clang-tidy), so a finding fails the run.
root=$(pwd)
count=$(find src -name '*.cpp' | while read -r f; do
  if grep -q -F "$root/$f" "$build/compile_commands.json"; then echo "$f"; fi
done | wc -l)
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
"$runner" -clang-tidy-binary "$(command -v "$tidy")" -p "$build" -quiet -j "${JOBS:-$(nproc)}" \
  "${extra[@]}" "^$(printf '%s' "$root" | sed 's/[][\\.*^$+?(){}|]/\\&/g')/src/.*\.cpp\$" >"$log" 2>&1 ||
  status=$?
# A finding in a header shows once for each source that includes it.
findings=$(sed 's/\x1b\[[0-9;]*m//g' "$log" | grep -E '(warning|error): .*\[[a-z0-9.,-]+\]$' | sort -u || true)
if [ "$status" -ne 0 ] || [ -n "$findings" ]; then
  sed 's/\x1b\[[0-9;]*m//g' "$log" | grep -v -E "^$(command -v "$tidy") |^[0-9]+ warnings? generated\.\$" >&2 || true
  echo "check-tidy: $(echo "$findings" | grep -c . || true) findings (status $status); for the context of one: $tidy -p $build FILE" >&2
  exit 1
fi
echo "check-tidy: $count sources, no findings"
