#!/usr/bin/env bash
# Prints, in one run, the figures users feel: every benchmark program and
# every whole-process measurement script, built in Release.
#   bash bench/figures.sh
set -euo pipefail
cd "$(dirname "$0")/.."
# Its own build tree: the demo's Release tree leaves the tests and benchmarks out.
cmake -S . -B build/figures -DCMAKE_BUILD_TYPE=Release -DDUDAZIR_TESTS=ON -DDUDAZIR_BENCH=ON >/dev/null
cmake --build build/figures -j "$(nproc)" >/dev/null
echo "== $(date -u '+%Y-%m-%d %H:%M UTC')  $(git rev-parse --short HEAD 2>/dev/null || echo '?')  $(nproc) cores"
for b in build/figures/*_bench; do
  [ -x "$b" ] || continue
  echo; echo "== $(basename "$b")"
  "$b" --benchmark_counters_tabular=true 2>/dev/null || { rc=$?; echo "($(basename "$b") FAILED, exit $rc)"; }
done
for s in bench/*.sh; do
  [ "$(basename "$s")" = figures.sh ] && continue
  echo; echo "== $(basename "$s")"
  BUILD_DIR=build/figures bash "$s" || { rc=$?; echo "($(basename "$s") FAILED, exit $rc)"; }
done
