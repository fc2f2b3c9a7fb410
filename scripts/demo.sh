#!/usr/bin/env bash
# Builds the door and runs the news viewer in local mode on the demo data, in
# this terminal. Installs what it needs from Debian's packages when missing.
set -euo pipefail
cd "$(dirname "$0")/.."
need=()
command -v cmake >/dev/null || need+=(cmake)
command -v g++ >/dev/null || need+=(g++)
[ -f /usr/include/ncursesw/curses.h ] || [ -f /usr/include/curses.h ] || need+=(libncurses-dev)
if [ ${#need[@]} -gt 0 ]; then
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" >/dev/null
fi
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DDUDAZIR_TESTS=OFF -DDUDAZIR_BENCH=OFF >/dev/null
cmake --build build/release -j "$(nproc)" >/dev/null
exec build/release/moxnews /L
