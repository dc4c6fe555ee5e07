#!/usr/bin/env bash
# Installs what is missing, configures, builds and runs every test, the pages' tests in headless
# Chromium among them; then the same suite under AddressSanitizer and UndefinedBehaviorSanitizer,
# a leak check of a whole demo run, and the fuzzers for a minute each (FUZZ_SECONDS=N for another
# bound, 0 to leave them out).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/scripts/deps.sh" test
jobs=$(nproc)
cmake -S "$here" -B "$here/build" -DPELBRIX_TESTS=ON -DPELBRIX_BENCH=ON
cmake --build "$here/build" -j"$jobs"
ctest --test-dir "$here/build" --output-on-failure -j"$jobs"
# The pages in headless Chromium, beside the native build's headless runs.
"$here/web.sh" test

# The sanitizer build: every test, and every process the tests start, fails on an ASan or UBSan
# report or a leak.
cmake -S "$here" -B "$here/build-sanitize" -DPELBRIX_SANITIZE=ON -DPELBRIX_TESTS=ON -DPELBRIX_BENCH=OFF
cmake --build "$here/build-sanitize" -j"$jobs"
ctest --test-dir "$here/build-sanitize" --output-on-failure -j"$jobs"
# A whole recorded demo run under LeakSanitizer: a leak is reported and fails the run.
leak_check=$(mktemp -d)
ASAN_OPTIONS=detect_leaks=1 "$here/build-sanitize/pelbrix" --video none --keys "2s a 3s 4 2s 1 1s 2 1s 3 1s - 1s <esc>" \
  --record "$leak_check/run.gif" --wav "$leak_check/run.wav" >/dev/null
rm -rf "$leak_check"
echo "leak check of a whole demo run: no leaks"

fuzz_seconds=${FUZZ_SECONDS:-60}
[ "$fuzz_seconds" -eq 0 ] || "$here/fuzz/run.sh" "$fuzz_seconds"
