#!/bin/bash
# Runs two builds of the program on every step count of a range, under both
# kinds of arithmetic, and compares what they leave byte for byte: the table
# file, the exit status and everything shown on the standard streams (the
# dialogue, and the error line with its number and place). For a change
# that must leave every table as it was: the build before it against the
# build after it.
#
#   tools/compare-builds.sh OLD_PROGRAM NEW_PROGRAM [FIRST [LAST]]
#
# The range is 1..32767 by default (counts below 1 write no rows); JOBS
# runs at once (4). Prints one line per difference and a summary; the exit
# status is 1 when anything differs.
set -euo pipefail

old=$(realpath "${1:?usage: tools/compare-builds.sh OLD NEW [FIRST [LAST]]}")
new=$(realpath "${2:?usage: tools/compare-builds.sh OLD NEW [FIRST [LAST]]}")
first=${3:-1}
last=${4:-32767}
jobs=${JOBS:-4}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One count under one arithmetic: both programs in directories of their own.
one() {
  local old=$1 new=$2 work=$3 unit=$4 steps=$5
  local dir=$work/$unit.$steps
  mkdir -p "$dir/old" "$dir/new"
  local side program status
  for side in old new; do
    program=$old
    [ "$side" = new ] && program=$new
    status=0
    (cd "$dir/$side" && printf 'T.INC\r%s\r' "$steps" |
      env 87="$unit" setsid -w "$program" >out.txt 2>&1) || status=$?
    echo "$status" >"$dir/$side/status.txt"
  done
  for file in T.INC out.txt status.txt; do
    if ! cmp -s "$dir/old/$file" "$dir/new/$file"; then
      echo "differs: 87=$unit, $steps steps, $file"
    fi
  done
  rm -rf "$dir"
}
export -f one

for unit in Y N; do
  seq "$first" "$last" | sed "s/^/$unit /"
done | xargs -P "$jobs" -n 2 bash -c 'one "$0" "$1" "$2" "$3" "$4"' "$old" "$new" "$work" \
  >"$work/differences.txt"

count=$(((last - first + 1) * 2))
if [ -s "$work/differences.txt" ]; then
  sort "$work/differences.txt"
  echo "$(wc -l <"$work/differences.txt") differences in $count runs"
  exit 1
fi
echo "no difference in $count runs (counts $first..$last, 87=Y and 87=N)"
