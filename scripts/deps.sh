#!/usr/bin/env bash
# Installs the Debian packages that pelbrix needs to build, run and test, if any are missing.
# Usage: scripts/deps.sh [build|test|docs|web]
#   build: what building pelbrix (or a program of one's own on it) needs
#   test:  adds what the tests drive: tmux, Xvfb, xdotool, clang, groff, bash-completion, and the
#          browser, Node.js and npm of the page's tests
#   docs:  adds Doxygen, for the API reference (cmake --build build --target docs)
#   web:   the WebAssembly build of the page alone
set -euo pipefail
packages=(cmake g++ make pkg-config libsdl2-dev libgif-dev libpng-dev libcli11-dev libncurses-dev
          libavformat-dev libavcodec-dev libswscale-dev libavutil-dev)
# The page: Emscripten builds it, Node.js serves it. A Node.js from elsewhere that brings its own
# npm is kept (Debian's npm would replace it).
web=(cmake make emscripten)
command -v node >/dev/null || web+=(nodejs)
command -v npm >/dev/null || web+=(npm)
case "${1:-build}" in
  build) ;;
  web) packages=("${web[@]}") ;;
  test) packages+=(libgtest-dev libgmock-dev libbenchmark-dev tmux xvfb xdotool libx11-dev clang libclang-rt-dev
                   groff-base bash-completion time "${web[@]}" chromium-headless-shell) ;;
  docs) packages+=(doxygen) ;;
  *) echo "usage: scripts/deps.sh [build|test|docs|web]" >&2; exit 2 ;;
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
