#!/usr/bin/env bash
# Builds and runs the benchmarks; prints each figure beside its reference and the bars: the
# machine's costs beside bare loops (bench/bench.cpp), then whole-process figures (bench/system.sh).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/scripts/deps.sh" test
cmake -S "$here" -B "$here/build-release" -DCMAKE_BUILD_TYPE=Release -DPELBRIX_TESTS=OFF >/dev/null
cmake --build "$here/build-release" --target pelbrix pelbrix_bench present_bench terminal_bench trivial_program \
  bare_present video_bench -j"$(nproc)" >/dev/null
status=0
"$here/build-release/bench/pelbrix_bench" "$@" || status=$?
"$here/build-release/bench/video_bench" || status=$?
"$here/bench/system.sh" "$here/build-release"
exit $status
