#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each, side by side, for a bounded time.
# Usage: fuzz/run.sh [SECONDS]   (60 per target by default)
# Each target starts from its committed seeds in fuzz/corpus/<target>; what it finds on the way
# goes to a scratch folder, so the committed corpus changes only by hand. A crash, a failed
# check, a leak or a hang fails the run and leaves the input in build-fuzz/artifacts/.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
build=$here/build-fuzz
cmake -S "$here/fuzz" -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j"$(nproc)"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$build/artifacts"
declare -A extra=(
  [video]="-close_fd_mask=1"  # the teletype's text-mode output
  [options]="-dict=$here/fuzz/options.dict -close_fd_mask=3"  # the parser's usage messages
  [recorders]="-max_len=16384"
  [keys]="-max_len=4096"
)
pids=()
for target in video options recorders keys; do
  mkdir "$scratch/$target"
  # shellcheck disable=SC2086
  "$build/fuzz_$target" "$scratch/$target" "$here/fuzz/corpus/$target" -max_total_time="$seconds" \
    -timeout=20 -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" ${extra[$target]} \
    </dev/null >"$build/$target.log" 2>&1 &
  pids+=($!)
done
failed=0
i=0
for target in video options recorders keys; do
  if wait "${pids[$i]}"; then result=ok; else result=FAILED; failed=1; fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/$target.log")
  echo "fuzz_$target: $result, ${runs:-?} executions in ${seconds} s (log: $build/$target.log)"
  [ "$result" = ok ] || tail -n 40 "$build/$target.log"
  i=$((i + 1))
done
exit "$failed"
