#!/usr/bin/env bash
# Prints, in one run, the figures users feel: every benchmark program and
# every whole-process measurement script, built in Release; then each
# headline figure beside its floor (what the same work costs a program that
# does nothing else, measured in the same run) and their ratio, which holds
# on a shared, noisy machine where the bare figures do not.
#   bash bench/figures.sh
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8  # the machine is shared
# Its own build tree: the demo's Release tree leaves the tests and benchmarks out.
cmake -S . -B build/figures -DCMAKE_BUILD_TYPE=Release -DDUDAZIR_TESTS=ON -DDUDAZIR_BENCH=ON >/dev/null
cmake --build build/figures -j "$jobs" >/dev/null
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
echo "== $(date -u '+%Y-%m-%d %H:%M UTC')  $(git rev-parse --short HEAD 2>/dev/null || echo '?')  $(nproc) cores"
for b in build/figures/*_bench; do
  [ -x "$b" ] || continue
  name=$(basename "$b")
  echo; echo "== $name"
  # The pure computing figures, over in a second, as the median of five runs:
  # one run can meet a neighbour's burst on a shared machine.
  extra=()
  [ "$name" = emit_text_bench ] && extra=(--benchmark_repetitions=5 --benchmark_report_aggregates_only=true)
  "$b" --benchmark_counters_tabular=true "${extra[@]}" --benchmark_out="$out/$name.json" \
    --benchmark_out_format=json 2>/dev/null || { rc=$?; echo "($name FAILED, exit $rc)"; }
done
for s in bench/*.sh; do
  name=$(basename "$s" .sh)
  [ "$name" = figures ] && continue
  echo; echo "== $name.sh"
  BUILD_DIR=build/figures bash "$s" 2>&1 | tee "$out/$name.txt" || echo "($name.sh FAILED)"
done

echo; echo "== each figure beside its floor, from this run"
python3 - "$out" <<'PY'
import json, os, re, sys

out = sys.argv[1]

def bench(program, prefix):
    """The first result of `program` whose name starts with prefix, or {}."""
    try:
        with open(os.path.join(out, program + ".json")) as f:
            runs = json.load(f)["benchmarks"]
    except (OSError, ValueError, KeyError):
        return {}
    return next((r for r in runs if r["name"].startswith(prefix)), {})

def text(script):
    try:
        with open(os.path.join(out, script + ".txt")) as f:
            return f.read()
    except OSError:
        return ""

def number(pattern, haystack):
    m = re.search(pattern, haystack)
    return float(m.group(1)) if m else None

rows = []
def row(what, figure, floor, ratio, goal):
    rows.append((what, figure, floor, ratio, goal))

def fmt(v, style):
    return "?" if v is None else format(v, style)

emit = bench("emit_text_bench", "BM_EmitTextLocal_median") or bench("emit_text_bench", "BM_EmitTextLocal")
mbps = emit.get("bytes_per_second")
row("EmitText, ANSI screen stream (median of 5)", fmt(mbps and mbps / 1e6, ".0f") + " MB/s", "-", "-", ">= 500 MB/s")

part = bench("emit_text_bench", "BM_RenderDenseScreen/part_median").get("bytes_per_second")
row("renderer, sequence-dense screen, part (median of 5)", fmt(part and part / 1e6, ".0f") + " MB/s", "-", "-", "-")
for mode in ("bbs", "xterm"):
    mbps_mode = bench("emit_text_bench", "BM_RenderDenseScreen/%s_median" % mode).get("bytes_per_second")
    row("renderer, sequence-dense screen, %s" % mode, fmt(mbps_mode and mbps_mode / 1e6, ".0f") + " MB/s",
        "part " + fmt(part and part / 1e6, ".0f") + " MB/s", fmt(part / mbps_mode if part and mbps_mode else None, ".3f"),
        "time <= 1.10 x part")

for run, label in (("65536/0", "64 KB screen"), ("4096/0", "4 KB screen"), ("65536/1", "64 KB screen, telnet")):
    r = bench("line_bench", "BM_OutputRate/" + run)
    row("screen output over a socket, %s" % label, fmt(r.get("kit_MB_per_s"), ".0f") + " MB/s",
        "cat " + fmt(r.get("cat_MB_per_s"), ".0f") + " MB/s", fmt(r.get("kit_over_cat"), ".3f"), ">= 0.5")

for run, label, goal in (("0/0", "10 MB of BBS art screens, exec to last byte, fd:N", ">= 0.5"),
                         ("0/1", "the same on telnet:N", ">= 0.45"),
                         ("1/0", "a sequence-dense screen (10 MB), exec to last byte, fd:N", ">= 0.4")):
    r = bench("door_screens_bench", "BM_ScreensExecToLastByte/" + run)
    intact = {1: "", 0: " (BYTES DIFFER)"}.get(r.get("intact"), " (?)")
    row(label + intact, fmt(r.get("kit_MB_per_s"), ".0f") + " MB/s", "cat " + fmt(r.get("cat_MB_per_s"), ".0f") + " MB/s",
        fmt(r.get("kit_over_cat"), ".3f"), goal)

r = bench("macros_bench", "BM_ShowTextFileToSocket/0")
intact = {1: "bytes intact", 0: "BYTES DIFFER"}.get(r.get("intact"), "?")
row("ShowTextFile, 10 MB of ANSI screens (%s)" % intact, fmt(r.get("MB_per_s"), ".0f") + " MB/s",
    "cat " + fmt(r.get("cat_MB_per_s"), ".0f") + " MB/s", fmt(r.get("kit_over_cat"), ".3f"), ">= 0.25")

r = bench("line_bench", "BM_KeyToEcho")
row("key to echo, median", fmt(r.get("kit_median_us"), ".1f") + " us",
    "bare loop " + fmt(r.get("bare_median_us"), ".1f") + " us", fmt(r.get("median_kit_over_bare"), ".2f"), "<= 1.3")
row("key to echo, p99", fmt(r.get("kit_p99_us"), ".1f") + " us",
    "bare loop " + fmt(r.get("bare_p99_us"), ".1f") + " us", fmt(r.get("p99_kit_over_bare"), ".2f"), "<= 2")

r = bench("line_bench", "BM_WaitForKey/console_served:0")
row("CPU waiting for a key (kit in a thread)", fmt(r.get("cpu_pct_of_core"), ".3f") + "% of a core, " +
    fmt(r.get("wakeups_per_s"), ".1f") + " wake-ups/s", "0", "-", "<= 0.05%, <= 4/s")
t = text("line_figures")
row("CPU waiting for a key (door process)", fmt(number(r"cpu ([0-9.]+)% of a core", t), ".3f") + "% of a core, " +
    fmt(number(r"core, ([0-9.]+) wake-ups/s", t), ".1f") + " wake-ups/s",
    "idle sleep " + fmt(number(r"sleep beside it: cpu ([0-9.]+)%", t), ".3f") + "%", "-", "<= 0.05%, <= 4/s")

t = text("startup_memory")
start, floor = number(r"start-up to first byte \(median of \d+\)\s+([0-9.]+) ms", t), number(
    r"cat, exec to first byte \(the floor\)\s+([0-9.]+) ms", t)
row("start-up, exec to first byte (median)", fmt(start, ".2f") + " ms", "cat " + fmt(floor, ".2f") + " ms",
    fmt(start / floor if start and floor else None, ".2f"), "<= 3 ms")
row("peak memory at the page prompt (median)", fmt(number(r"peak RSS at the page prompt \(median\)\s+([0-9.]+) kB", t),
    ".0f") + " kB", "-", "-", "<= 1060 kB")

# Before: the same script on main at 8d5d6ae, when the line was read a byte
# per system call (this machine, 15 cores).
t = text("flood")
row("4 MiB of keys at the page prompt, door CPU", fmt(number(r"4 MiB of keys at the page prompt:\s+cpu ([0-9.]+) s", t),
    ".3f") + " s", "before: 3.528 s", "-", "<= 0.3 s")
row("2 MiB of telnet NOPs at the page prompt, door CPU", fmt(number(r"telnet NOPs at the page prompt:\s+cpu ([0-9.]+) s",
    t), ".3f") + " s", "before: 0.720 s", "-", "-")
row("50 callers flooding on loopback (256 KiB/s each), worst door",
    fmt(number(r"flooding on loopback.*worst ([0-9.]+)% of a core", t), ".2f") + "% of a core", "before: 22.80%", "-",
    "<= 5%")

t = text("many_nodes")
row("100 nodes waiting at the prompt, together", fmt(number(r"CPU of all nodes together .*?\(([0-9.]+)% of one core", t),
    ".2f") + "% of one core", "0", "-", "no worse than before")

widths = [max(len(r[i]) for r in rows + [("figure", "this run", "floor", "ratio", "goal")]) for i in range(5)]
for r in [("figure", "this run", "floor", "ratio", "goal")] + rows:
    print("  ".join(c.ljust(w) for c, w in zip(r, widths)).rstrip())
PY
