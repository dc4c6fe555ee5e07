#!/usr/bin/env bash
# Builds the demo and the examples for the browser (WebAssembly) into build-web/site/, a folder of
# static files, and serves it at http://127.0.0.1:8080/ (PORT=N ./web.sh for another port).
# Usage: ./web.sh [build] [PROGRAM.cpp...]   (build: only build; each PROGRAM.cpp, a program of
# one's own that hands its entry to pc::run, gets a page of its own, PROGRAM.html)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
serve=1
if [ "${1:-}" = build ]; then
  serve=0
  shift
fi
programs=()
for source in "$@"; do
  [ -f "$source" ] || { echo "web.sh: no such program source: $source" >&2; exit 2; }
  programs+=("$(cd "$(dirname "$source")" && pwd)/$(basename "$source")")
done

"$here/scripts/deps.sh" web
# Debian's Emscripten runs its JavaScript tools with the node on the PATH and its Python parts
# with python3; point both at Debian's own packages when another node or Python comes first.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
[ -x /usr/bin/python3 ] && export EMSDK_PYTHON=/usr/bin/python3
list=$(IFS=';'; echo "${programs[*]}")
emcmake cmake -S "$here/web" -B "$here/build-web" -DPELBRIX_WEB_PROGRAMS="$list" >/dev/null
cmake --build "$here/build-web" -j"$(nproc)"
echo "Built the pages in $here/build-web/site/"
[ "$serve" -eq 1 ] || exit 0
exec node "$here/web/serve.mjs" "$here/build-web/site" "${PORT:-8080}"
