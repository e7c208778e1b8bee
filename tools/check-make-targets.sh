#!/bin/bash
# Checks the make targets as a contributor meets them, from make's own
# database and dry runs (nothing is built or removed):
#   - no target has the tool installer (a *deps target, directly or through
#     its prerequisites) beside other prerequisites: under make -j a
#     configure or an npm ci could start before the tools are there;
#   - make clean removes every build folder that a target or a script of
#     the project makes;
#   - JOBS follows CMAKE_BUILD_PARALLEL_LEVEL when that is set, and JOBS
#     given wins.
#
#   tools/check-make-targets.sh
set -euo pipefail
cd "$(dirname "$0")/.."

# The probes see the Makefile as a contributor's shell does: not the JOBS
# or the flags of a make that runs this check (make test JOBS=4).
Make() { env -u JOBS -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make "$@"; }

failures=0
fail() {
  echo "check-make-targets: $*" >&2
  failures=$((failures + 1))
}

# target: prerequisites, for every explicit rule (make -q fails: nothing is
# up to date).
rules=$(Make -pRrq -n 2>/dev/null | grep -E '^[A-Za-z0-9_][A-Za-z0-9_./-]*:( |$)' | grep -vE ':=| = ' || true)
declare -A prerequisites
while IFS= read -r line; do
  target=${line%%:*}
  prerequisites[$target]="${prerequisites[$target]:-} ${line#*:}"
done <<<"$rules"

# Whether the target installs tools, itself or through its prerequisites.
declare -A installs
Installs() {
  local target=$1 p
  if [ -n "${installs[$target]:-}" ]; then
    [ "${installs[$target]}" = yes ]
    return
  fi
  installs[$target]=no  # a cycle stops here
  case "$target" in
    deps | *-deps | deps-*)
      installs[$target]=yes
      return 0
      ;;
  esac
  for p in ${prerequisites[$target]:-}; do
    if Installs "$p"; then
      installs[$target]=yes
      return 0
    fi
  done
  return 1
}
for target in "${!prerequisites[@]}"; do
  read -r -a list <<<"${prerequisites[$target]}"
  [ "${#list[@]}" -gt 1 ] || continue
  for p in "${list[@]}"; do
    if Installs "$p"; then
      fail "$target: '$p' installs tools beside '${list[*]}': run them in order in the recipe"
    fi
  done
done

# Every build folder named in the Makefile, mk/*.mk, the scripts and the
# presets, and the default one.
folders=$( (echo build; grep -ohE '\bbuild-[a-z0-9]+(-[a-z0-9]+)*' Makefile mk/*.mk tools/*.sh \
  bench/run.sh tests/windows/run.sh CMakePresets.json) | sort -u)
cleaning=$(Make -n clean)
for folder in $folders; do
  grep -qE "(^| )$folder( |$)" <<<"$(tr '\n' ' ' <<<"$cleaning") " ||
    fail "make clean leaves $folder"
done

jobs=$(CMAKE_BUILD_PARALLEL_LEVEL=3 Make -n build | grep -c -- '--build --preset default -j 3' || true)
[ "$jobs" -gt 0 ] || fail "JOBS does not follow CMAKE_BUILD_PARALLEL_LEVEL"
jobs=$(CMAKE_BUILD_PARALLEL_LEVEL=3 Make -n build JOBS=5 | grep -c -- '--build --preset default -j 5' || true)
[ "$jobs" -gt 0 ] || fail "JOBS given does not win over CMAKE_BUILD_PARALLEL_LEVEL"

if [ "$failures" -gt 0 ]; then
  exit 1
fi
echo "check-make-targets: the tools before every configure, every build folder cleaned, JOBS as set"
