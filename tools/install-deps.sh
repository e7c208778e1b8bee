#!/bin/sh
# Installs the Debian packages that building and testing need, when any is
# missing. As root it says first what it will do (the packages it installs,
# the package lists it updates, an architecture it adds to dpkg) and then
# does it, removing nothing (apt-get --no-remove); otherwise it prints the
# one line to run and fails. With --dry-run, anywhere among the arguments,
# it only says what it would do, and fails when something is missing.
#
#   tools/install-deps.sh            what the build and the tests need
#   tools/install-deps.sh run        only what building the program needs
#                                    (`make run`): a C++ compiler, CMake, make
#   tools/install-deps.sh bench      and what bench/run.sh needs, and perf for profiles
#   tools/install-deps.sh health     and the format and tidy checks
#   tools/install-deps.sh package    and what `make package` and its check (lintian) need
#   tools/install-deps.sh fuzz       and what tools/run-fuzz.sh needs (clang, libFuzzer, localedef, node)
#   tools/install-deps.sh aarch64    and what `make test-aarch64` needs (the cross compiler,
#                                    qemu-user, the run-time and test libraries for arm64)
#   tools/install-deps.sh windows    and what `make windows`, `make test-windows` and
#                                    `make package-windows` need (MinGW-w64, wine)
#   tools/install-deps.sh web        and what `make web` and `make test-web` need
#                                    (emscripten, chromium, node with npm, python3, groff
#                                    for the manual as HTML)
#   tools/install-deps.sh proof      and what tools/proof.py needs (python3); each host's
#                                    proof installs that host's group too
set -eu

dry_run=false
for arg in "$@"; do
  shift
  if [ "$arg" = --dry-run ]; then
    dry_run=true
  else
    set -- "$@" "$arg"
  fi
done

packages="cmake make g++ pkg-config libgtest-dev libgmock-dev gputils gpsim libvterm-dev strace mount groff-base python3"
missing=""
if [ "${1:-}" = run ]; then
  shift
  packages=""
  # The tools themselves are looked for, not their packages: a compiler
  # from elsewhere (CXX, or clang++ on the PATH) serves as well as g++.
  command -v cmake >/dev/null 2>&1 || missing="$missing cmake"
  # The builds are CMake's presets and workflows, which CMake reads from
  # 3.25 on; an older one is no package to install here.
  if command -v cmake >/dev/null 2>&1; then
    major=$(cmake --version | sed -n '1s/^cmake version \([0-9]*\)\.\([0-9]*\).*/\1/p')
    minor=$(cmake --version | sed -n '1s/^cmake version \([0-9]*\)\.\([0-9]*\).*/\2/p')
    if [ -n "$major" ] && [ -n "$minor" ] && { [ "$major" -lt 3 ] || { [ "$major" -eq 3 ] && [ "$minor" -lt 25 ]; }; }; then
      echo "cmake $major.$minor is older than 3.25, which the build's presets need: install CMake 3.25 or later" >&2
      exit 1
    fi
  fi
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
    bench) packages="$packages libbenchmark-dev hyperfine time python3 linux-perf" ;;
    proof) packages="$packages python3" ;;
    health) packages="$packages clang-format clang-tidy" ;;
    package) packages="$packages dpkg-dev gzip man-db lintian" ;;
    fuzz) packages="$packages clang libclang-rt-14-dev locales nodejs" ;;
    aarch64) packages="$packages g++-aarch64-linux-gnu qemu-user libc6:arm64 libstdc++6:arm64 libgtest-dev:arm64 libgmock-dev:arm64 libvterm-dev:arm64" ;;
    windows) packages="$packages g++-mingw-w64-x86-64 wine wine64 googletest" ;;
    web)
      packages="$packages emscripten chromium nodejs python3 groff"
      # Some builds of nodejs bring npm along; Debian's comes as a package.
      command -v npm >/dev/null 2>&1 || packages="$packages npm"
      ;;
    *) echo "unknown group: $extra (bench, health, package, fuzz, aarch64, windows, web, proof)" >&2; exit 2 ;;
  esac
done

for p in $packages; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
if [ -z "$missing" ]; then
  [ "$dry_run" = false ] || echo "install-deps: nothing missing, nothing to do"
  exit 0
fi

# The :arm64 libraries of the aarch64 group come from the same archive once
# dpkg knows the architecture: a lasting change of the machine, made only
# for that group.
add_arm64=false
case "$missing" in
  *:arm64*) dpkg --print-foreign-architectures | grep -qx arm64 || add_arm64=true ;;
esac

if [ "$(id -u)" -eq 0 ] || [ "$dry_run" = true ]; then
  echo "install-deps: missing:$missing"
  if [ "$add_arm64" = true ]; then
    echo "install-deps: will add the architecture arm64 to dpkg (dpkg --add-architecture arm64), for the :arm64 packages"
  fi
  echo "install-deps: will update the package lists (apt-get update) and install, removing nothing:"
  echo "  apt-get install -y --no-install-recommends --no-remove$missing"
  if [ "$dry_run" = true ]; then
    echo "install-deps: --dry-run: nothing done"
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  [ "$add_arm64" = false ] || dpkg --add-architecture arm64
  apt-get update -qq
  # shellcheck disable=SC2086
  apt-get install -y -qq --no-install-recommends --no-remove $missing
else
  echo "missing packages:$missing"
  if [ "$add_arm64" = true ]; then
    echo "run: sudo dpkg --add-architecture arm64 && sudo apt-get update && sudo apt-get install -y --no-remove$missing"
  else
    echo "run: sudo apt-get install -y --no-remove$missing"
  fi
  exit 1
fi
