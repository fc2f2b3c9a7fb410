#!/usr/bin/env bash
# Builds the door and the host-file tool, lays out a small board in a scratch
# directory under build/ (the repository stays clean) and runs the news viewer
# in local mode on the demo bulletin, in this terminal. Installs what it needs
# from Debian's packages when it is missing.
#   bash scripts/demo.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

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

# The board: EXITINFO.BBS where the door starts, the host's other files in
# the RA directory. Paths inside the records are on drive C:, the run dir.
run=build/demo-run
rm -rf "$run"
mkdir -p "$run/RA/TEXT"
"$build/hostfile" make demo/host/host.txt "$run/RA" >/dev/null
[ -f "$run/RA/EXITINFO.BBS" ] && mv "$run/RA/EXITINFO.BBS" "$run/"
export RA="$root/$run/RA"
export PROMPTS="$root/demo/prompts/"  # the trailing separator is part of the value
export DUDAZIR_DRIVE_C="$root/$run"

if [ -t 1 ]; then
  rows=$(tput lines 2>/dev/null || echo 25)
  cols=$(tput cols 2>/dev/null || echo 80)
  if [ "$rows" -lt 25 ] || [ "$cols" -lt 80 ]; then
    echo "note: the door draws 80 x 25; this terminal is $cols x $rows"
    sleep 2
  fi
fi

set +e
(cd "$run" && "$root/$build/moxnews" /L "/T=$root/demo/news")
code=$?
set -e
echo
echo "moxnews ended with exit code $code."
echo "Left in $run: EXITINFO.BBS (written back), RA/USERDOES.0 (node activity)."
echo "Dump a host file with: $build/hostfile dump $run/EXITINFO.BBS"
