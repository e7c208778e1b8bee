#!/bin/bash
# clang-tidy over the web host's sources (src/host/web), with Emscripten's
# headers, as tools/check-tidy.sh does for the POSIX build:
#
#   tools/check-tidy-web.sh [BUILD_DIR]      (default: build-web/tidy)
#
# It configures the web build there with emcmake (nothing is compiled) and
# gives clang-tidy its compile commands, with em++ replaced by clang++ and
# the flags em++ adds itself (the target, Emscripten's system root), and
# with only the web host's sources in them.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-web/tidy}

for tool in emcmake em++ clang++; do
  if ! command -v "$tool" >/dev/null; then
    echo "check-tidy-web: $tool is missing; run tools/install-deps.sh web health" >&2
    exit 1
  fi
done
# Emscripten's JavaScript tools find their modules (acorn) there on Debian.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
emcmake cmake -S . -B "$build/wasm" -DCMAKE_BUILD_TYPE=Release -DTABRIX_BUILD_TESTS=OFF \
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DCMAKE_CXX_USE_RESPONSE_FILE_FOR_INCLUDES=OFF >"$build.log" 2>&1 || {
  cat "$build.log" >&2
  exit 1
}
read -r -a flags <<<"$(em++ --cflags)"
em=$(command -v em++)
clang=$(command -v clang++)
export flags_text="${flags[*]}" em clang
mkdir -p "$build"
python3 - "$build/wasm/compile_commands.json" "$build/compile_commands.json" <<'PY'
import json, os, sys
entries = json.load(open(sys.argv[1]))
web = [e for e in entries if '/src/host/web/' in e['file']]
for e in web:
    e['command'] = e['command'].replace(os.environ['em'], os.environ['clang'] + ' ' + os.environ['flags_text'], 1)
json.dump(web, open(sys.argv[2], 'w'), indent=1)
PY
tools/check-tidy.sh "$build"
