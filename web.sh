#!/usr/bin/env bash
# The demo and the examples in the browser: builds them to WebAssembly into build-web/site/, a
# folder of static files, and serves it at http://127.0.0.1:8080/ (PORT=N ./web.sh for another).
#
# Usage: ./web.sh [build] [PROGRAM.cpp...]   build only builds; each PROGRAM.cpp (a program of
#                                             one's own that hands its entry to pc::run) gets a
#                                             page of its own, PROGRAM.html
#        ./web.sh test    the pages' tests in headless Chromium (build-web-test/, with a test program)
#        ./web.sh bench   frame rate and CPU of the demo's page beside a bare page
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
verb=serve
case "${1:-}" in
  build | test | bench) verb=$1; shift ;;
esac
[ "$verb" = serve ] || [ "$verb" = build ] || [ $# -eq 0 ] || { echo "web.sh: $verb takes no programs" >&2; exit 2; }

# Builds the pages, with the programs given, into the folder $1.
build() {
  local out=$1 source list
  shift
  local programs=()
  for source in "$@"; do
    [ -f "$source" ] || { echo "web.sh: no such program source: $source" >&2; exit 2; }
    programs+=("$(cd "$(dirname "$source")" && pwd)/$(basename "$source")")
  done
  list=$(IFS=';'; echo "${programs[*]}")
  # Debian's Emscripten runs its JavaScript tools with the node on the PATH and its Python parts
  # with python3; point both at Debian's own packages when another node or Python comes first.
  export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
  [ -x /usr/bin/python3 ] && export EMSDK_PYTHON=/usr/bin/python3
  emcmake cmake -S "$here/web" -B "$out" -DPELBRIX_WEB_PROGRAMS="$list" >/dev/null 2>&1 ||
    emcmake cmake -S "$here/web" -B "$out" -DPELBRIX_WEB_PROGRAMS="$list"
  cmake --build "$out" -j"$(nproc)"
}

# The test drivers from npm, as the lockfile has them.
drivers() {
  [ -d "$here/web/node_modules/playwright-core" ] && [ "$here/web/node_modules/.package-lock.json" -nt "$here/web/package-lock.json" ] ||
    (cd "$here/web" && npm ci --no-audit --no-fund)
}

case "$verb" in
  serve | build)
    "$here/scripts/deps.sh" web
    build "$here/build-web" "$@"
    echo "Built the pages in $here/build-web/site/"
    [ "$verb" = build ] || exec node "$here/web/serve.mjs" "$here/build-web/site" "${PORT:-8080}"
    ;;
  test)
    "$here/scripts/deps.sh" test
    build "$here/build-web-test" "$here/web/tests/key-codes.cpp"
    # The shots are compared with those of the native programs run headless.
    if [ ! -x "$here/build/pelbrix" ] || [ ! -x "$here/build/examples/lines" ] || [ ! -x "$here/build/examples/paint" ]; then
      cmake -S "$here" -B "$here/build" >/dev/null
      cmake --build "$here/build" --target pelbrix palette-chart lines paint -j"$(nproc)"
    fi
    drivers
    PELBRIX_WEB_SITE="$here/build-web-test/site" PELBRIX_BUILD="$here/build" node --test "$here/web/tests/"
    ;;
  bench)
    "$here/scripts/deps.sh" test
    build "$here/build-web"
    drivers
    PELBRIX_WEB_SITE="$here/build-web/site" node "$here/web/bench/page_bench.mjs"
    ;;
esac
