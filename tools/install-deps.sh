#!/bin/sh
# Installs the Debian packages that building and testing need, when any is
# missing. As root it runs apt-get itself; otherwise it prints the one line
# to run and fails.
#
#   tools/install-deps.sh            what the build and the tests need
#   tools/install-deps.sh run        only what building the program needs
#                                    (`make run`): a C++ compiler, CMake, make
#   tools/install-deps.sh bench      and what bench/run.sh needs
#   tools/install-deps.sh health     and the format and tidy checks
#   tools/install-deps.sh package    and what `make package` needs
#   tools/install-deps.sh fuzz       and what tools/run-fuzz.sh needs (clang, libFuzzer)
set -eu

packages="cmake make g++ pkg-config libgtest-dev libgmock-dev gputils libvterm-dev strace"
missing=""
if [ "${1:-}" = run ]; then
  shift
  packages=""
  # The tools themselves are looked for, not their packages: a compiler
  # from elsewhere (CXX, or clang++ on the PATH) serves as well as g++.
  command -v cmake >/dev/null 2>&1 || missing="$missing cmake"
  command -v make >/dev/null 2>&1 || missing="$missing make"
  compiler=""
  for cxx in ${CXX:-} c++ g++ clang++; do
    if command -v "$cxx" >/dev/null 2>&1; then
      compiler="$cxx"
      break
    fi
  done
  [ -n "$compiler" ] || missing="$missing g++"
fi
for extra in "$@"; do
  case "$extra" in
    bench) packages="$packages libbenchmark-dev hyperfine time python3" ;;
    health) packages="$packages clang-format clang-tidy" ;;
    package) packages="$packages dpkg-dev gzip man-db" ;;
    fuzz) packages="$packages clang libclang-rt-14-dev" ;;
    *) echo "unknown group: $extra (bench, health, package, fuzz)" >&2; exit 2 ;;
  esac
done

for p in $packages; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  echo "installing:$missing"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  # shellcheck disable=SC2086
  apt-get install -y -qq --no-install-recommends $missing
else
  echo "missing packages:$missing"
  echo "run: sudo apt-get install -y$missing"
  exit 1
fi
