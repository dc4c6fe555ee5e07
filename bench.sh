#!/usr/bin/env bash
# Builds and runs the benchmarks; prints each figure beside its bare loop and the bars.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/scripts/deps.sh" test
cmake -S "$here" -B "$here/build-release" -DCMAKE_BUILD_TYPE=Release -DPELBRIX_TESTS=OFF >/dev/null
cmake --build "$here/build-release" --target pelbrix_bench present_bench terminal_bench video_bench -j"$(nproc)" >/dev/null
exec "$here/build-release/bench/pelbrix_bench" "$@"
