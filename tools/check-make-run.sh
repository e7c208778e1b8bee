#!/bin/bash
# Shows that `make run` needs only what the program needs. From a clean
# clone of HEAD, in a mount namespace where the tests' packages are out of
# sight (their headers, CMake package files, pkg-config files and gpasm),
# `make run` is given the two answers on standard input, in a session of
# its own with no terminal, and must end with status 0, having shown the
# dialogue and written the 5-step table of the README byte for byte.
#
# The hiding is shown to be real: outside the namespace the tests configure
# and their packages are found; inside, none is found and configuring the
# tests fails. Needs root (for the namespace) and the tests' packages
# installed (tools/install-deps.sh), so that there is something to hide.
#
#   tools/check-make-run.sh
set -euo pipefail

# The packages only the tests need, and the -dev packages they bring.
hidden_packages=(libgtest-dev libgmock-dev googletest libvterm-dev gputils gputils-common)

fail() {
  echo "check-make-run: $*" >&2
  exit 1
}

# Inside the namespace: cover every directory that belongs to the hidden
# packages alone with an empty directory, and every other file of theirs
# with /dev/null, then run the checks.
if [ "${1:-}" = --hidden ]; then
  work=$2
  clone=$work/clone
  mkdir "$work/empty"
  # Every instance of each package that is installed (amd64, arm64, ...).
  names=$(dpkg-query -W -f='${binary:Package} ${Status}\n' "${hidden_packages[@]}" 2>/dev/null |
    awk '$NF == "installed" { print $1 }')
  dirs=0
  files=0
  hidden_dirs=()
  while IFS= read -r path; do
    [ -e "$path" ] || continue
    covered=no
    for d in "${hidden_dirs[@]}"; do
      case "$path" in "$d"/*) covered=yes ;; esac
    done
    [ "$covered" = no ] || continue
    # A mount goes through a symbolic link to what it names; the file
    # named is hidden, or not, as a file of its own.
    [ -L "$path" ] && continue
    if [ -d "$path" ]; then
      owners=$(dpkg-query -S "$path" 2>/dev/null | sed -n '/^diversion/!s/: \/.*$//p' |
        tr ',' '\n' | tr -d ' ' || true)
      foreign=no
      [ -n "$owners" ] || foreign=yes
      for o in $owners; do
        grep -qxF "$o" <<<"$names" || foreign=yes
      done
      if [ "$foreign" = no ]; then
        mount --bind "$work/empty" "$path"
        hidden_dirs+=("$path")
        dirs=$((dirs + 1))
      fi
    else
      mount --bind /dev/null "$path"
      files=$((files + 1))
    fi
  done < <(for n in $names; do dpkg-query -L "$n"; done | sort -u)
  echo "hidden: $dirs directories and $files files of $(tr "\n" " " <<<"$names")"

  # Nothing of the tests can be found any more.
  for header in /usr/include/gtest/gtest.h /usr/include/gmock/gmock.h \
    /usr/src/googletest/googletest/include/gtest/gtest.h; do
    [ ! -e "$header" ] || fail "$header is still there"
  done
  ! pkg-config --exists vterm 2>/dev/null || fail "pkg-config still finds vterm"
  ! pkg-config --exists gtest 2>/dev/null || fail "pkg-config still finds gtest"
  ! gpasm --version >/dev/null 2>&1 || fail "gpasm still runs"
  if cmake -S "$clone" -B "$work/tests-hidden" -DTABRIX_BUILD_TESTS=ON \
    >"$work/tests-hidden.log" 2>&1 </dev/null; then
    fail "the tests still configure with their packages hidden"
  fi
  grep -q 'GTest' "$work/tests-hidden.log" ||
    fail "configuring the tests failed, but not for want of GoogleTest: $(tail -5 "$work/tests-hidden.log")"
  echo "hidden: configuring the tests fails: $(grep -m1 -A1 'CMake Error' "$work/tests-hidden.log" | tail -1 | sed 's/^ *//')"

  # The newcomer's command: no terminal (a session of its own), the answers
  # on standard input, the dialogue on standard error.
  printf 'TABLA.INC\n5\n' >"$work/answers"
  status=0
  (cd "$clone" && setsid -w make run <"$work/answers" >"$work/make-run.log" 2>"$work/make-run.err") ||
    status=$?
  if [ "$status" -ne 0 ]; then
    tail -20 "$work/make-run.log" "$work/make-run.err" >&2
    fail "make run ended with status $status"
  fi
  for line in '¿Nombre? --> TABLA.INC' '¿Pasos? --> 5' ' Finalizó el programa  TABRIX.EXE . Se creó el archivo: '; do
    tr -d '\r' <"$work/make-run.err" | grep -qxF -- "$line" ||
      fail "the dialogue on standard error lacks the line '$line'"
    ! tr -d '\r' <"$work/make-run.log" | grep -qxF -- "$line" ||
      fail "the line '$line' reached standard output"
  done
  grep -qx 'TABRIX_BUILD_TESTS:BOOL=OFF' "$clone/build-run/CMakeCache.txt" ||
    fail "make run configured the tests"
  [ ! -e "$clone/build-run/tests" ] || fail "make run configured tests/"

  # The table the README shows, 13 lines with CR LF.
  awk '!started && $0 == "    ; ** Tabla de cosenos desde 0 hasta PI ***" { started = 1 }
       started && !/^    / { exit }
       started { printf "%s\r\n", substr($0, 5) }' "$clone/README.md" >"$work/expected"
  [ "$(wc -c <"$work/expected")" -eq 437 ] ||
    fail "the README's 5-step table is $(wc -c <"$work/expected") bytes, not 437"
  [ -f "$clone/TABLA.INC" ] || fail "make run wrote no TABLA.INC"
  cmp "$work/expected" "$clone/TABLA.INC" || fail "TABLA.INC is not the README's table"
  echo "make run: status 0, the dialogue on standard error, TABLA.INC is the README's 437 bytes"
  exit 0
fi

[ "$(id -u)" -eq 0 ] || fail "needs root, for a mount namespace"
repo=$(cd "$(dirname "$0")/.." && pwd)
head=$(git -C "$repo" rev-parse HEAD)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

git clone -q "$repo" "$work/clone"
git -C "$work/clone" checkout -q --detach "$head"
echo "clone of $(git -C "$work/clone" log -1 --format='%h %s')"

# Outside the namespace the tests' packages are there, and the tests
# configure: what the namespace hides is what they need.
[ -e /usr/include/gtest/gtest.h ] || fail "GoogleTest is not installed here: nothing to hide"
pkg-config --exists vterm || fail "libvterm is not installed here: nothing to hide"
gpasm --version >/dev/null 2>&1 || fail "gpasm is not installed here: nothing to hide"
cmake -S "$work/clone" -B "$work/tests-visible" -DTABRIX_BUILD_TESTS=ON \
  >"$work/tests-visible.log" 2>&1 </dev/null ||
  fail "the tests do not configure even with their packages: $(tail -5 "$work/tests-visible.log")"
echo "visible: the tests' packages are found and the tests configure"

unshare --mount --propagation private "$0" --hidden "$work"
