#!/usr/bin/env bash
# Runs the fault-injection sessions in bulk: real viewer sessions whose caller
# hangs up, or whose node is stopped by a signal, at a random moment; prints a
# table of sessions, faults, failures and the worst time from the loss to the
# door's exit, then every failed session with how to replay it.
#   bash scripts/faults.sh [sessions] [seed]      (default 210 sessions, seed 1)
# Uses the build in BUILD_DIR (default build/test), building it when missing.
set -euo pipefail
cd "$(dirname "$0")/.."
sessions=${1:-210}
seed=${2:-1}
build=${BUILD_DIR:-build/test}
if [ ! -x "$build/e2e_tests" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DDUDAZIR_SANITIZE=ON >/dev/null
  cmake --build "$build" -j "$(nproc)" >/dev/null
fi
log=$(mktemp)
trap 'rm -f "$log"' EXIT
rc=0
FAULT_SESSIONS=$sessions FAULT_SEED=$seed FAULT_PARALLEL=${FAULT_PARALLEL:-8} \
  "$build/e2e_tests" --gtest_filter='FaultInjectionTest.*' >"$log" 2>&1 || rc=$?
sed -n '/^fault injection, seed/,/^all /p' "$log"
if [ $rc -ne 0 ]; then
  echo
  echo "failed sessions (replay one: FAULT_SEED=$seed FAULT_ONLY=<session> $build/e2e_tests --gtest_filter='FaultInjectionTest.*'):"
  grep '^  failed: ' "$log" || tail -20 "$log"
fi
exit $rc
