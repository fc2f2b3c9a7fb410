#!/usr/bin/env bash
# Writes cmake/door_code_order.txt, the order in which the door programs'
# code is laid out when they are linked (lld's --symbol-ordering-file): the
# functions a whole moxnews session runs, those it runs before its first page
# prompt first, then the rest of the session's, each group the most run first. A node's code then lies together in a few pages
# instead of being scattered over the whole program, and the kernel, which
# maps a program's pages in runs of several around each one touched, keeps
# far fewer of them resident. Run it again when the code has moved a lot;
# names that are gone are skipped by the linker, new ones land after the list.
#
# The session runs under valgrind's callgrind, which sees every function run;
# then, where perf can count page faults, natively (valgrind's processor is
# not the machine's, and the C library picks some functions by processor),
# and what faults in outside the list joins its first group.
#   bash scripts/order_door.sh          (needs valgrind; builds in build/order)
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/order
command -v valgrind >/dev/null || { echo "order_door.sh: needs valgrind" >&2; exit 1; }
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
relink() {
  cmake --build "$build" -j "$jobs" --target moxnews hostfile >"$build/order-build.log" 2>&1 ||
    { cat "$build/order-build.log"; exit 1; }
}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DDUDAZIR_TESTS=OFF -DDUDAZIR_BENCH=OFF >/dev/null
relink

run="$build/order-run"
source bench/demo_board.bash

export MOXNEWS="$root/$build/moxnews" RUN="$root/$run" PROMPTS="$root/demo/prompts/" OUT="$root/cmake/door_code_order.txt"
# pass: "callgrind" (the list from a whole session) or "faults" (a native
# session to its first prompt; what faults in outside the list is added).
order_pass() {
  python3 - "$1" <<'PY'
import bisect, glob, os, re, select, signal, socket, subprocess, sys, time

moxnews, run, out_path, mode = os.environ["MOXNEWS"], os.environ["RUN"], os.environ["OUT"], sys.argv[1]
PROMPT, CLOSING = b"\r\x1b[K", b"MOX News Bulletin, 0.02"

def session(prefix, at_first_prompt, whole):
    """Runs moxnews (under prefix) for a caller who answers every prompt;
    at_first_prompt(pid of prefix) runs once; without `whole`, the door is
    killed there."""
    caller, door = socket.socketpair()
    env = dict(os.environ, RA=run + "/RA", DUDAZIR_DRIVE_C=run, DUDAZIR_CONSOLE="none",
               DUDAZIR_RUN_DIR=run + "/nodes", DUDAZIR_LINE="fd:%d" % door.fileno())
    proc = subprocess.Popen(prefix + [moxnews, "/B38400", "/P1", "/N1", "/T=news"], cwd=run, env=env,
                            pass_fds=(door.fileno(),), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    door.close()
    got, seen, first, closed = b"", 0, True, False
    while True:
        r, _, _ = select.select([caller], [], [], 60)
        if not r:
            break
        chunk = caller.recv(65536)
        if not chunk:
            break
        got += chunk
        while True:
            at = got.find(PROMPT, seen)
            if at < 0 or len(got) <= at + len(PROMPT) + 1:
                break
            seen = at + len(PROMPT)
            if first:
                first = False
                time.sleep(1)
                at_first_prompt(proc.pid)
                if not whole:
                    break
            caller.send(b"\r")
        if not whole and not first:
            break
        if not closed and CLOSING in got:
            closed = True
            caller.send(b" ")
    proc.wait(120)
    caller.close()
    assert not first, "the session never reached its first page prompt"

syms = []
for line in subprocess.run(["nm", "-S", "--defined-only", moxnews], capture_output=True, text=True).stdout.splitlines():
    f = line.split()
    if len(f) == 4 and f[2] in "tTwWiI":
        syms.append((int(f[0], 16), int(f[1], 16), f[3]))
syms.sort()
starts = [s[0] for s in syms]

def function_at(a):
    i = bisect.bisect_right(starts, a) - 1
    return syms[i] if i >= 0 and syms[i][0] <= a < syms[i][0] + max(syms[i][1], 1) else None

def write(first, rest):
    with open(out_path, "w") as out:
        out.write("# The door programs' code in the order the linker lays it out: written by\n"
                  "# scripts/order_door.sh from a moxnews session; what runs before the first\n"
                  "# page prompt comes first, then the rest of the session.\n")
        out.write("\n".join(first + rest) + "\n")

if mode == "callgrind":
    for old in glob.glob(run + "/callgrind.out*"):
        os.unlink(old)
    dump = lambda pid: subprocess.run(["callgrind_control", "-d", str(pid)], stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL, check=True)
    session(["valgrind", "--tool=callgrind", "--dump-instr=yes", "--callgrind-out-file=" + run + "/callgrind.out"],
            dump, whole=True)
    # The dump at the prompt is part 1 (callgrind.out.1), the end of the run part 2.
    parts = [run + "/callgrind.out.1", run + "/callgrind.out"]
    assert all(os.path.getsize(p) for p in parts), "the session did not run to its end under callgrind"

    def functions(path):
        """Every function a callgrind part ran in, with the instructions it
        ran itself (positions are 'instr line', then the count; the count
        after a calls= line is the callee's)."""
        found, cur, call = {}, 0, False
        for line in open(path):
            f = line.split()
            if not f:
                continue
            tok = f[0]
            if tok.startswith("calls="):
                call = True
                continue
            if tok.startswith("0x"):
                cur = int(tok, 16)
            elif tok[:1] in ("+", "-"):
                cur += int(tok)
            elif tok != "*":
                continue
            if (s := function_at(cur)):
                found[s[2]] = found.get(s[2], 0) + (0 if call or len(f) < 3 else int(f[2]))
            call = False
        return found

    # The string functions come in variants for each kind of processor, one of
    # which the C library picks when the program starts. Where the native
    # pass cannot run, every variant of each one used goes with it; else the
    # native pass finds the machine's own.
    variant = re.compile(r"^(__[a-z0-9]+?_)(sse2|ssse3|sse4_1|sse4_2|sse42|avx|avx2|evex|avx512)")
    def with_variants(found):
        if os.environ.get("ALL_VARIANTS") != "1":
            return found
        families = {m.group(1) for n in found if (m := variant.match(n))}
        return {**found, **{s[2]: 0 for s in syms if s[2] not in found and any(s[2].startswith(f) for f in families)}}
    first = with_variants(functions(parts[0]))
    rest = {n: a for n, a in with_variants(functions(parts[1])).items() if n not in first}
    # The most run first: the code a screen's every byte passes through lies
    # together, the rest of the start after it.
    address = {s[2]: s[0] for s in syms}
    by_use = lambda d: [n for n, _ in sorted(d.items(), key=lambda x: (-x[1], address.get(x[0], 0)))]
    write(by_use(first), by_use(rest))
    print("order_door.sh: %d functions before the first prompt, %d after" % (len(first), len(rest)))
else:
    lines = [l.strip() for l in open(out_path) if l.strip() and not l.startswith("#")]
    listed = set(lines)
    data = run + "/faults.data"
    def kill_door(perf_pid):
        # The door is perf's child: it is stopped where it waits, before any end runs.
        for kid in open("/proc/%d/task/%d/children" % (perf_pid, perf_pid)).read().split():
            os.kill(int(kid), signal.SIGKILL)
    session(["perf", "record", "-q", "-e", "page-faults", "-c", "1", "-d", "-o", data, "--"], kill_door, whole=False)
    # "addr its-symbol ip its-symbol" per fault: one on code has its address
    # at its instruction.
    faults = subprocess.run(["perf", "script", "-i", data, "-F", "addr,ip,sym", "--no-demangle"],
                            capture_output=True, text=True).stdout
    known = {s[2] for s in syms}
    added = []
    for line in faults.splitlines():
        f = line.split()
        if len(f) == 4 and f[0] == f[2] and f[3] in known and f[3] not in listed and f[3] not in added:
            added.append(f[3])
    if added:
        write(added + lines, [])
    print("order_door.sh: natively, %d more before the first prompt%s" % (len(added), ": " + " ".join(added) if added else ""))
    sys.exit(3 if added else 0)
PY
}

native=0
perf record -q -e page-faults -o /dev/null true 2>/dev/null && native=1
ALL_VARIANTS=$((1 - native)) order_pass callgrind
relink
if [ $native -eq 1 ]; then
  for round in 1 2 3 4 5 6 7 8; do
    rc=0
    order_pass faults || rc=$?
    [ $rc -eq 3 ] || { [ $rc -eq 0 ] && break; exit $rc; }
    relink
  done
else
  echo "order_door.sh: no perf here; the list is callgrind's, with every processor's variants"
fi
