#!/usr/bin/env bash
# Installs the Debian packages that pelbrix needs to build, run and test, if any are missing.
# Usage: scripts/deps.sh [build|test]   (test adds what the tests drive: tmux, Xvfb, xdotool, clang)
set -euo pipefail
packages=(cmake g++ make pkg-config libsdl2-dev libgif-dev libpng-dev libcli11-dev
          libavformat-dev libavcodec-dev libswscale-dev libavutil-dev)
if [ "${1:-build}" = test ]; then
  packages+=(libgtest-dev libgmock-dev libbenchmark-dev tmux xvfb xdotool libx11-dev clang libclang-rt-dev)
fi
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
