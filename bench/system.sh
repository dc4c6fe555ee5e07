#!/usr/bin/env bash
# system.sh BUILD -- whole-process figures, each beside its reference, from the programs in BUILD:
# headless start-up and peak memory beside a program that does nothing, and the window's CPU
# share under Xvfb (640 x 480) in the walk and in the cycling beside a bare SDL presenter.
set -euo pipefail
build=$(cd "$1" && pwd)
pelbrix=$build/pelbrix
runs=21

# The median wall time of a command over $runs runs, in milliseconds.
median_ms() {
  local times=()
  for ((i = 0; i < runs; i++)); do
    local t0 t1
    t0=$(date +%s%N)
    "$@" >/dev/null 2>&1 || true
    t1=$(date +%s%N)
    times+=($(((t1 - t0) / 1000)))
  done
  printf '%s\n' "${times[@]}" | sort -n | awk -v n="$runs" 'NR == int(n / 2) + 1 { printf "%.2f", $1 / 1000 }'
}
peak_kb() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

version=$(median_ms "$pelbrix" --version)
short=$(median_ms "$pelbrix" --video none --keys "30ms a 30ms <esc>")
trivial=$(median_ms "$build/bench/trivial_program")
echo "start-up: --version ${version} ms, a 30 ms scripted run ${short} ms, a program that does nothing ${trivial} ms:" \
     "$(ratio "$version" "$trivial") and $(ratio "$short" "$trivial") times (bar: at most 2)"
memory=$(peak_kb "$pelbrix" --video none --keys "5s a 5s <esc>")
reference=$(peak_kb "$build/bench/trivial_program")
echo "peak memory, headless: ${memory} kB; a program that does nothing: ${reference} kB (bar: at most 6000 kB)"

command -v Xvfb >/dev/null || { echo "window: no Xvfb, not measured"; exit 0; }
display=:$((RANDOM % 400 + 500))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
sleep 1
hz=$(getconf CLK_TCK)
cpu_of() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
# The CPU share of process $1 from $2 s to $3 s after now.
share() {
  sleep "$2"
  local c0 t0 c1 t1
  c0=$(cpu_of "$1"); t0=$(date +%s%N)
  sleep "$(awk -v a="$2" -v b="$3" 'BEGIN { print b - a }')"
  c1=$(cpu_of "$1"); t1=$(date +%s%N)
  awk -v c="$((c1 - c0))" -v hz="$hz" -v t="$((t1 - t0))" 'BEGIN { printf "%.1f", 100 * c / hz / (t / 1e9) }'
}
DISPLAY=$display SDL_AUDIODRIVER=dummy "$pelbrix" --video window --scale 2 --mute --keys "7s a 6s <esc>" >/dev/null 2>&1 &
demo=$!
walk=$(share $demo 2 6)
cycling=$(share $demo 3 6)
wait $demo || true
DISPLAY=$display "$build/bench/bare_present" 6 640 480 >/dev/null 2>&1 &
bare=$!
presenter=$(share $bare 1 5)
wait $bare || true
echo "window at 640 x 480 under Xvfb: ${walk}% of a core in the walk (bar: at most 2%), ${cycling}% in the cycling;" \
     "a bare SDL presenter of a streaming texture: ${presenter}%"
