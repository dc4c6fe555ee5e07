#!/usr/bin/env bash
# Installs the Debian packages that pelbrix needs to build, run and test, if any are missing.
# Usage: scripts/deps.sh [build|test|web]   (test adds what the tests drive: tmux, Xvfb, xdotool,
# clang, and the browser, Node.js and npm of the page's tests; web is the WebAssembly build alone)
set -euo pipefail
mode=${1:-build}
packages=(cmake g++ make pkg-config libsdl2-dev libgif-dev libpng-dev libcli11-dev)
# The page: Emscripten builds it, Node.js serves it. A Node.js from elsewhere that brings its own
# npm is kept (Debian's npm would replace it).
web=(cmake make emscripten)
command -v node >/dev/null || web+=(nodejs)
command -v npm >/dev/null || web+=(npm)
case "$mode" in
  web) packages=("${web[@]}") ;;
  test)
    packages+=(libgtest-dev libgmock-dev libbenchmark-dev tmux xvfb xdotool libx11-dev clang libclang-rt-dev)
    packages+=("${web[@]}" chromium-headless-shell)
    ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing missing Debian packages: ${missing[*]}" >&2
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
