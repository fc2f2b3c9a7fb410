#!/usr/bin/env bash
# Start-up time and memory of one moxnews session on a socket line, alone on
# the machine: from the start of the process to the first byte its caller
# gets, beside `cat` of a screen file started and watched the same way (the
# floor), and its peak resident memory at the page prompt; the median over
# several runs.
#   bash bench/startup_memory.sh [runs]      (default 10)
# Uses the build in BUILD_DIR (default build/release), building it when missing.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-10}
build=${BUILD_DIR:-build/release}
if [ ! -x "$build/e2e_tests" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j "$(nproc)" >/dev/null
fi
startups=()
cats=()
rss=()
for ((i = 0; i < runs; i++)); do
  out=$(MANY_NODES=1 MANY_NODES_WAIT_S=1 "$build/e2e_tests" --gtest_filter='ManyNodesTest.*' 2>&1) || {
    echo "run $i FAILED:"; echo "$out" | grep -E 'Failure|never|still|Expected' | head -10; exit 1; }
  startups+=("$(echo "$out" | sed -n 's/.*start-up to first byte *median \([0-9.]*\) ms.*/\1/p')")
  cats+=("$(echo "$out" | sed -n 's/.*cat, exec to first byte *median \([0-9.]*\) ms.*/\1/p')")
  rss+=("$(echo "$out" | sed -n 's/.*peak RSS per node (VmHWM) *median \([0-9.]*\) kB.*/\1/p')")
done
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
start=$(median "${startups[@]}")
floor=$(median "${cats[@]}")
printf 'start-up to first byte (median of %d)  %s ms  (min %s, max %s)\n' "$runs" "$start" \
  "$(printf '%s\n' "${startups[@]}" | sort -g | head -1)" "$(printf '%s\n' "${startups[@]}" | sort -g | tail -1)"
printf 'cat, exec to first byte (the floor)    %s ms;  start-up / floor %s\n' "$floor" \
  "$(awk -v a="$start" -v b="$floor" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "?" }')"
printf 'peak RSS at the page prompt (median)  %s kB\n' "$(median "${rss[@]}")"
printf 'binary size                           %s kB\n' "$(( $(stat -c %s "$build/moxnews") / 1024 ))"
