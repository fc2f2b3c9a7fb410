#!/usr/bin/env bash
# A whole door process waiting for a caller's key on a socket line: the CPU
# it costs and how often it wakes, read from /proc, beside an idle `sleep`;
# once without its console socket and once serving it with nobody attached.
#   BUILD_DIR=build/release WAIT_S=30 bash bench/line_figures.sh
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build/release}
WAIT_S=${WAIT_S:-30}
DOOR="$BUILD_DIR/echo_door"
[ -x "$DOOR" ] || { echo "no $DOOR: build $BUILD_DIR first"; exit 1; }
python3 - "$DOOR" "$WAIT_S" <<'PY'
import os, socket, struct, subprocess, sys, tempfile, time

door, wait_s = os.path.abspath(sys.argv[1]), float(sys.argv[2])

def put_u16(buf, at, v): buf[at:at + 2] = struct.pack("<H", v)
def put_str(buf, at, text): buf[at] = len(text); buf[at + 1:at + 1 + len(text)] = text.encode()

def host_files(d):
    # A caller with ten hours left, an hour's inactivity limit, node files in ra/.
    ra = os.path.join(d, "ra"); os.makedirs(ra)
    rec = bytearray(2363)
    put_u16(rec, 0, 38400); put_str(rec, 241, "Bench Caller"); put_u16(rec, 691, 20); put_u16(rec, 1293, 600)
    rec[2263] = 1
    open(os.path.join(d, "EXITINFO.BBS"), "wb").write(rec)
    cfg = bytearray(6331)
    put_u16(cfg, 1479, 3600); put_str(cfg, 3027, ra)
    open(os.path.join(ra, "CONFIG.RA"), "wb").write(cfg)
    lim = bytearray(80); put_u16(lim, 0, 20); put_u16(lim, 2, 600)
    open(os.path.join(ra, "LIMITS.RA"), "wb").write(lim)
    open(os.path.join(ra, "MOXRUN.CFG"), "wb").write(bytes(1600))
    return ra

def cpu_and_switches(pid):
    # schedstat counts CPU time in nanoseconds; /proc/<pid>/stat only in clock ticks.
    cpu = 0.0
    for tid in os.listdir(f"/proc/{pid}/task"):
        cpu += int(open(f"/proc/{pid}/task/{tid}/schedstat").read().split()[0]) / 1e9
    sw = 0
    for line in open(f"/proc/{pid}/status"):
        if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
            sw += int(line.split()[1])
    return cpu, sw

def measure(argv, env, pass_fds, settle=1.0):
    p = subprocess.Popen(argv, env=env, pass_fds=pass_fds, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(settle)
    if p.poll() is not None:
        raise SystemExit(f"{argv[0]} ended early with {p.returncode}")
    c0, s0 = cpu_and_switches(p.pid); t0 = time.monotonic()
    time.sleep(wait_s)
    c1, s1 = cpu_and_switches(p.pid); t1 = time.monotonic()
    return p, (c1 - c0) / (t1 - t0) * 100, (s1 - s0) / (t1 - t0)

def door_waiting(attach):
    # attach: the node serves its console socket (nobody attached), or not (DUDAZIR_ATTACH=0).
    with tempfile.TemporaryDirectory() as d:
        ra = host_files(d)
        door_end, caller = socket.socketpair()
        os.dup2(door_end.fileno(), 3); os.set_inheritable(3, True)
        env = dict(os.environ, DUDAZIR_LINE="fd:3", DUDAZIR_CONSOLE="none", RA=ra, ASAN_OPTIONS="detect_leaks=0",
                   DUDAZIR_RUN_DIR=os.path.join(d, "run"), DUDAZIR_ATTACH="1" if attach else "0")
        old = os.getcwd(); os.chdir(d)
        p, cpu, wakes = measure([door, "/B38400", "/P1", "/N1"], env, (3,))
        served = os.path.exists(os.path.join(d, "run", "node1.sock"))
        caller.send(b"\x1b")
        p.wait(timeout=10)
        os.chdir(old)
        return cpu, wakes, p.returncode, served

for attach in (False, True):
    cpu, wakes, code, served = door_waiting(attach)
    what = "console socket served, nobody attached" if served else "no console socket"
    print(f"door waiting for a key {wait_s:.0f} s ({what}): cpu {cpu:.3f}% of a core, {wakes:.1f} wake-ups/s; "
          f"door exit code {code}")
s, scpu, swakes = measure(["sleep", str(wait_s + 5)], os.environ, ())
s.kill(); s.wait()
print(f"idle sleep beside it: cpu {scpu:.3f}%, {swakes:.1f} wake-ups/s")
PY
