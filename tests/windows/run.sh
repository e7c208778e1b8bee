#!/bin/bash
# make test-windows: the Windows build's unit tests under wine, then
# tabrix.exe under wine in the pseudo-terminal of the end-to-end tests.
#
# Wine keeps its Windows (the registry, C:) in a prefix, which it builds on
# its first start, taking seconds. One prefix is made here for the whole
# run, in a temporary directory, and removed at the end (a persistent
# server is asked for, which wine refuses while wineboot's own still runs;
# the programs then share the server of the prefix). WINEDEBUG=-all
# keeps wine's own messages off the programs' output.
#
# The unit tests are those of the windows preset (build-windows); the
# end-to-end tests are native programs of a second build, the windows-e2e
# preset (build-windows-e2e), which also builds the POSIX tabrix: its
# tables are the reference.
set -euo pipefail
cd "$(dirname "$0")/../.."

jobs=${JOBS:-$(nproc)}

export WINEDEBUG=-all
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/tabrix-wine.XXXXXX")
export WINEPREFIX
# Run by root, wine lets the program write a read-only file; the test of
# that refusal runs the program as the user nobody, with a prefix of its
# own, in TABRIX_WINE_UNPRIVILEGED. After wineboot the server of that prefix
# lives on for about 5 s and then winds the prefix down (its explorer,
# services and rpcss end). A program started in that window hangs: on its
# first key, wine's console starts a new explorer for the desktop and waits
# for it, and that explorer finds no rpcss and stays blocked, so the keys
# are taken from the terminal and never reach the program. The run waits
# until that server is gone; the test starts a fresh one.
unprivileged=""
as_nobody() {
  setpriv --reuid=65534 --regid=65534 --clear-groups \
    env HOME="$unprivileged" WINEPREFIX="$unprivileged/prefix" WINEDEBUG=-all "$@"
}
finish() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
  if [ -n "$unprivileged" ]; then
    as_nobody wineserver -k >/dev/null 2>&1 || true
    rm -rf "$unprivileged"
  fi
}
trap finish EXIT

echo "wine prefix: $WINEPREFIX"
wine wineboot --init >/dev/null 2>&1
wineserver --persistent >/dev/null 2>&1 || true
if [ "$(id -u)" -eq 0 ]; then
  unprivileged=$(mktemp -d "${TMPDIR:-/tmp}/tabrix-wine-nobody.XXXXXX")
  chown 65534:65534 "$unprivileged"
  as_nobody wine wineboot --init >/dev/null 2>&1
  as_nobody wineserver --wait
  export TABRIX_WINE_UNPRIVILEGED=$unprivileged
fi

cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"
ctest --preset windows -j "$jobs"

cmake --preset windows-e2e >/dev/null
cmake --build --preset windows-e2e -j "$jobs"
ctest --preset windows-e2e -j "$jobs"
