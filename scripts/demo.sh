#!/usr/bin/env bash
# Builds the door and the host-file tool, lays out a small board in a scratch
# directory under build/ (the repository stays clean) and runs the news viewer
# in local mode on the demo bulletin, in this terminal (demo/run-demo.sh, the
# same script the package installs). Installs what it needs from Debian's
# packages when it is missing.
#   bash scripts/demo.sh
set -euo pipefail
cd "$(dirname "$0")/.."

# Refused at once, not after the build: the door would wait for keys that
# cannot come until its inactivity limit.
if [ ! -t 0 ] || [ ! -t 1 ]; then
  echo "scripts/demo.sh: the demo shows the door in this terminal, and there is none: run it in a terminal of 80 x 25 or more" >&2
  exit 2
fi

need=()
command -v cmake >/dev/null || need+=(cmake)
command -v g++ >/dev/null || need+=(g++)
[ -f /usr/include/ncursesw/curses.h ] || [ -f /usr/include/curses.h ] || need+=(libncurses-dev)
if [ ${#need[@]} -gt 0 ]; then
  echo "installing: ${need[*]}"
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" >/dev/null
fi

build=build/release
if [ ! -d tools/hostfile ]; then
  echo "scripts/demo.sh: the hostfile tool (tools/hostfile) is missing from this tree" >&2
  exit 1
fi
echo "building moxnews and hostfile (Release) ..."
mkdir -p build
log=build/demo-build.log
{ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DDUDAZIR_TESTS=OFF -DDUDAZIR_BENCH=OFF &&
  cmake --build "$build" -j "$(nproc)" --target moxnews hostfile; } >"$log" 2>&1 ||
  { cat "$log"; echo "scripts/demo.sh: the build failed (output above, kept in $log)" >&2; exit 1; }

MOXNEWS="$PWD/$build/moxnews" HOSTFILE="$PWD/$build/hostfile" exec bash demo/run-demo.sh build/demo-run
