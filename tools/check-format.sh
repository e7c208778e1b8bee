#!/bin/bash
# Whether every C++ source and header under src/, tests/, tools/, bench/ and
# fuzz/ has the shape .clang-format gives it. Changes nothing: it names each
# file that differs and fails.
#
#   tools/check-format.sh                 every file
#   tools/check-format.sh FILE...         those files
#
# To fix one file: clang-format -i FILE
set -euo pipefail
cd "$(dirname "$0")/.."

format=""
for candidate in clang-format clang-format-14; do
  if command -v "$candidate" >/dev/null; then
    format=$candidate
    break
  fi
done
if [ -z "$format" ]; then
  echo "check-format: clang-format is missing; run tools/install-deps.sh health" >&2
  exit 1
fi

if [ "$#" -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(find src tests tools bench fuzz \( -name '*.cpp' -o -name '*.hpp' \) \
    -type f 2>/dev/null | sort)
fi

failed=()
for f in "${files[@]}"; do
  if ! "$format" --dry-run -Werror "$f" >/dev/null 2>&1; then failed+=("$f"); fi
done
if [ "${#failed[@]}" -gt 0 ]; then
  printf 'not formatted: %s\n' "${failed[@]}" >&2
  echo "check-format: ${#failed[@]} of ${#files[@]} files differ; clang-format -i FILE fixes one" >&2
  exit 1
fi
echo "check-format: ${#files[@]} files, all formatted"
