#!/usr/bin/env bash
# Installs what is missing, configures, builds and runs every test.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/scripts/deps.sh" test
jobs=$(nproc)
cmake -S "$here" -B "$here/build" -DPELBRIX_TESTS=ON -DPELBRIX_BENCH=ON
cmake --build "$here/build" -j"$jobs"
ctest --test-dir "$here/build" --output-on-failure -j"$jobs"
