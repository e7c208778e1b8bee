#!/bin/sh
# Writes the sizes and SHA-256 sums of the tables of the chosen step counts
# as the x86-64 program writes them, with the answers on standard input and
# no terminal: the reference tests/e2e/test_reference_tables.cpp holds every
# build to, that for aarch64 among them.
#
#   tools/record-table-checksums.sh build/tabrix > tests/data/table_checksums.txt
set -eu

program=${1:?usage: tools/record-table-checksums.sh PROGRAM}
if [ "$(uname -m)" != x86_64 ]; then
  echo "the reference tables are those of the x86-64 program: run this on x86-64" >&2
  exit 2
fi
case "$program" in
  /*) ;;
  *) program="$PWD/$program" ;;
esac
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "# steps, size in bytes, SHA-256 of the table file, as the x86-64 program writes it"
echo "# (tools/record-table-checksums.sh). One step ends with the error of its only row:"
echo "# its file is the header's first block."
for steps in 0 1 2 5 27 87 256 4271 32767; do
  rm -f "$work/T.INC"
  status=0
  (cd "$work" && printf 'T.INC\n%s\n' "$steps" | setsid -w "$program" >/dev/null 2>&1) || status=$?
  if [ "$steps" != 1 ] && [ "$status" != 0 ]; then
    echo "$steps steps: the program ended with status $status" >&2
    exit 1
  fi
  set -- $(sha256sum "$work/T.INC")
  echo "$steps $(wc -c <"$work/T.INC") $1"
done
