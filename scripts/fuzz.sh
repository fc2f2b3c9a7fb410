#!/usr/bin/env bash
# Runs every libFuzzer target for a while (default 600 s each, several at
# once), merges what they found into fuzz/corpus/<target>/ (kept small with
# -merge), and copies any crash reproducer there, so that the test command
# replays all of it as regression tests.
#   bash scripts/fuzz.sh [seconds-per-target] [targets...]   (FUZZ_JOBS=n: n at once)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
shift || true
command -v clang++ >/dev/null || { apt-get update -qq && apt-get install -y -qq clang >/dev/null; }
CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDUDAZIR_FUZZ=ON >/dev/null
cmake --build build/fuzz -j "$(nproc)" >/dev/null
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for t in build/fuzz/*_fuzz; do [ -x "$t" ] && targets+=("$(basename "$t")"); done
fi
parallel=${FUZZ_JOBS:-$(( $(nproc) / 2 ))}; [ "$parallel" -ge 1 ] || parallel=1
mkdir -p build/fuzz/runs
run_one() {
  local name=$1 seconds=$2
  # Absolute paths: a target may change its current directory while it runs.
  local work=$PWD/build/fuzz/runs/$name kept=$PWD/fuzz/corpus/$name
  rm -rf "$work"; mkdir -p "$work/corpus" "$work/artifacts" "$kept"
  cp -r "$kept/." "$work/corpus/" 2>/dev/null || true
  local rc=0
  "build/fuzz/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$work/artifacts/" "$work/corpus" >"$work/log" 2>&1 || rc=$?
  # Keep a small corpus: only inputs that add coverage, and every file kept
  # by name (hand-written seeds, crash reproducers), whatever it adds.
  mkdir -p "$work/merged" "$work/named"
  find "$kept" -maxdepth 1 -type f ! -regex '.*/[0-9a-f]\{40\}' -exec cp {} "$work/named/" \;
  "build/fuzz/$name" -merge=1 "$work/merged" "$kept" "$work/corpus" >/dev/null 2>&1 || true
  rm -rf "$kept"; mkdir -p "$kept"
  cp "$work/merged/"* "$kept/" 2>/dev/null || true
  cp "$work/named/"* "$kept/" 2>/dev/null || true
  for crash in "$work/artifacts/"*; do
    [ -f "$crash" ] && cp "$crash" "$kept/$(basename "$crash")"
  done
  local execs
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/log" | tail -1 | grep -o '[0-9]*$' || true)
  [ -n "$execs" ] || execs=$(grep -oE '#[0-9]+' "$work/log" | tail -1 | tr -d '#')
  printf '%-28s %6ss  runs %-12s corpus %-5s %s\n' "$name" "$seconds" "${execs:-?}" \
    "$(ls "$kept" | wc -l)" "$([ $rc -eq 0 ] && echo ok || echo "FOUND A CRASH (rc $rc), see $work/log")"
}
export -f run_one
printf '%s\n' "${targets[@]}" | xargs -P "$parallel" -I{} bash -c "run_one {} $seconds"
