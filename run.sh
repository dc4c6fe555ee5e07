#!/usr/bin/env bash
# Runs the pelbrix demo; installs what is missing and builds on first use. Options go to pelbrix.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/scripts/deps.sh" build
if [ ! -x "$here/build/pelbrix" ] || [ -n "$(find "$here/src" "$here/app" -newer "$here/build/pelbrix" -print -quit)" ]; then
  cmake -S "$here" -B "$here/build" -DPELBRIX_TESTS=OFF -DPELBRIX_BENCH=OFF >/dev/null
  cmake --build "$here/build" --target pelbrix -j"$(nproc)" >/dev/null
fi
exec "$here/build/pelbrix" "$@"
