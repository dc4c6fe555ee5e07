#!/usr/bin/env bash
# Runs the pelbrix demo; installs what is missing and builds on first use. Options go to pelbrix.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/scripts/deps.sh" build
binary=$here/build/pelbrix
why=
if [ ! -x "$binary" ]; then
  why="building build/pelbrix (about half a minute, the first time)"
elif [ -n "$(find "$here/src" "$here/app" -newer "$binary" -print -quit)" ]; then
  why="the sources changed: rebuilding build/pelbrix"
fi
if [ -n "$why" ]; then
  echo "run.sh: $why ..." >&2
  log=$(mktemp)
  if ! { cmake -S "$here" -B "$here/build" -DPELBRIX_TESTS=OFF -DPELBRIX_BENCH=OFF &&
         cmake --build "$here/build" --target pelbrix -j"$(nproc)"; } >"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$log"
    echo "run.sh: the build failed (above)" >&2
    exit 1
  fi
  rm -f "$log"
fi
exec "$binary" "$@"
