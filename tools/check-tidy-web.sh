#!/bin/bash
# clang-tidy over the web host's sources (src/host/web), with Emscripten's
# headers, as tools/check-tidy.sh does for the POSIX build:
#
#   tools/check-tidy-web.sh
#
# It configures the web preset (build-web/wasm; nothing is compiled) and
# gives clang-tidy its compile commands, in build-web/tidy, with em++
# replaced by clang++ and the flags em++ adds itself (the target,
# Emscripten's system root), and with only the web host's sources in them.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-web/tidy

for tool in em-config em++ clang++; do
  if ! command -v "$tool" >/dev/null; then
    echo "check-tidy-web: $tool is missing; run tools/install-deps.sh web health" >&2
    exit 1
  fi
done
# Emscripten's JavaScript tools find their modules (acorn) there on Debian.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
mkdir -p "$build"
cmake --preset web >"$build/configure.log" 2>&1 || {
  cat "$build/configure.log" >&2
  exit 1
}
read -r -a flags <<<"$(em++ --cflags)"
em=$(command -v em++)
clang=$(command -v clang++)
export flags_text="${flags[*]}" em clang
python3 - build-web/wasm/compile_commands.json "$build/compile_commands.json" <<'PY'
import json, os, sys
entries = json.load(open(sys.argv[1]))
web = [e for e in entries if '/src/host/web/' in e['file']]
for e in web:
    e['command'] = e['command'].replace(os.environ['em'], os.environ['clang'] + ' ' + os.environ['flags_text'], 1)
json.dump(web, open(sys.argv[2], 'w'), indent=1)
PY
tools/check-tidy.sh "$build"
