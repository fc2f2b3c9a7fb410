#!/usr/bin/env bash
# clang-tidy with the project's checks (.clang-tidy) over the kit, the viewer
# and the tools; fails on any warning. Uses a Release build's compile commands.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v run-clang-tidy >/dev/null || {
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq clang-tidy >/dev/null
}
build=${BUILD_DIR:-build/tidy}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DDUDAZIR_TESTS=OFF -DDUDAZIR_BENCH=OFF >/dev/null
log=$(mktemp)
trap 'rm -f "$log"' EXIT
run-clang-tidy -p "$build" -j "$(nproc)" -quiet "$PWD/src/.*" "$PWD/tools/.*" >"$log" 2>&1 || true
if grep -q "warning:" "$log"; then
  grep -A3 "warning:" "$log"
  exit 1
fi
echo "clang-tidy: no warnings"
