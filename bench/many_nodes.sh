#!/usr/bin/env bash
# 100 viewer sessions at once on this machine, each on its own socket line,
# all waiting at the page prompt: total CPU per second of the waiting nodes,
# peak memory per node, start-up time, and the time each takes to answer its
# caller's Enter with the next page.
#   bash bench/many_nodes.sh [nodes] [seconds-waiting]   (default 100, 10)
# Uses the build in BUILD_DIR (default build/release), building it when missing.
set -euo pipefail
cd "$(dirname "$0")/.."
nodes=${1:-100}
wait_s=${2:-10}
build=${BUILD_DIR:-build/release}
if [ ! -x "$build/e2e_tests" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j "$(nproc)" >/dev/null
fi
ulimit -n 4096 2>/dev/null || true
log=$(mktemp)
trap 'rm -f "$log"' EXIT
rc=0
MANY_NODES=$nodes MANY_NODES_WAIT_S=$wait_s \
  "$build/e2e_tests" --gtest_filter='ManyNodesTest.*' >"$log" 2>&1 || rc=$?
grep '^figures: ' "$log" | sed 's/^figures: //' || true
if [ $rc -ne 0 ]; then
  echo "the many-node run FAILED:"
  grep -E 'Failure|node [0-9]+|Expected|Which is|Value of|never|still' "$log" | head -40
fi
exit $rc
