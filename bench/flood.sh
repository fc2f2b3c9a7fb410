#!/usr/bin/env bash
# Callers who flood the door with keys while it waits at a page prompt, run
# by the real moxnews binary:
#  - 4 MiB of keys (and, on a telnet line, 2 MiB of telnet NOPs) sent to one
#    door as fast as it takes them, then Enter: the door's CPU from the first
#    byte to the next page's first screen (tests/e2e/flood_e2e_test.cpp
#    counts the read calls);
#  - FLOOD_CALLERS doors (default 50), each on a loopback TCP connection
#    whose caller sends keys at FLOOD_RATE bytes a second (default 262144,
#    about 2 Mbit/s) for FLOOD_S seconds (default 10): each door's CPU, as a
#    share of one core (mean and worst).
#   bash bench/flood.sh            (BUILD_DIR=build/release by default)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build/release}
ulimit -n 4096 2>/dev/null || true
run="$build/bench-flood"
source bench/demo_board.bash

MOXNEWS="$root/$build/moxnews" RUN="$root/$run" PROMPTS="$root/demo/prompts/" \
  CALLERS="${FLOOD_CALLERS:-50}" RATE="${FLOOD_RATE:-262144}" SECONDS_="${FLOOD_S:-10}" python3 - <<'PY'
import os, select, shutil, socket, subprocess, threading, time

run = os.environ["RUN"]
PROMPT = b"\r\x1b[K"  # a prompt has loaded: its frames follow
CLEAR = b"\x1b[2J"    # a page's first screen

def cpu_of(pid):
    with open("/proc/%d/schedstat" % pid) as f:
        return int(f.read().split()[0]) / 1e9

def start_door(node, line_fd, kind="fd"):
    d = os.path.join(run, "node%d" % node)
    os.makedirs(d, exist_ok=True)
    shutil.copy(os.path.join(run, "EXITINFO.BBS"), d)
    env = dict(os.environ, RA=run + "/RA", DUDAZIR_DRIVE_C=run, DUDAZIR_CONSOLE="none", DUDAZIR_ATTACH="0",
               DUDAZIR_LINE="%s:%d" % (kind, line_fd))
    return subprocess.Popen([os.environ["MOXNEWS"], "/B38400", "/P1", "/N%d" % node, "/T=" + run + "/news"], cwd=d,
                            env=env, pass_fds=(line_fd,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)

class Caller:
    """The caller's end: keeps what the door sends, so the door never waits to write."""
    def __init__(self, sock):
        self.sock, self.got = sock, bytearray()
        sock.setblocking(False)
    def pump(self, timeout=0.0):
        r, _, _ = select.select([self.sock], [], [], timeout)
        if not r:
            return False
        try:
            chunk = self.sock.recv(1 << 16)
        except (BlockingIOError, InterruptedError):
            return True
        except ConnectionResetError:
            chunk = b""
        if not chunk:
            raise EOFError
        self.got += chunk
        return True
    def wait_for(self, marker, start, timeout):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            at = self.got.find(marker, start)
            if at >= 0:
                return at
            self.pump(0.05)
        raise SystemExit("the door never sent %r" % marker)

def at_prompt(caller):
    at = caller.wait_for(PROMPT, 0, 20)
    caller.wait_for(b"\r", at + len(PROMPT), 10)  # the first frame
    return len(caller.got)

def end_door(p, caller):
    p.terminate()
    try:
        p.wait(timeout=10)
    except subprocess.TimeoutExpired:
        p.kill(); p.wait()
    caller.sock.close()

def one_flood(payload, kind, label):
    caller_sock, door_sock = socket.socketpair()
    p = start_door(1, door_sock.fileno(), kind)
    door_sock.close()
    caller = Caller(caller_sock)
    seen = at_prompt(caller)
    time.sleep(0.3)
    c0, t0 = cpu_of(p.pid), time.monotonic()
    def send():
        view, sent = memoryview(payload + b"\r"), 0
        while sent < len(view):
            try:
                sent += caller_sock.send(view[sent:sent + 65536])
            except BlockingIOError:
                select.select([], [caller_sock], [], 0.1)
    sender = threading.Thread(target=send)
    sender.start()
    caller.wait_for(CLEAR, seen, 120)
    c1, t1 = cpu_of(p.pid), time.monotonic()
    sender.join()
    end_door(p, caller)
    print("%-44s cpu %.3f s, wall %.3f s (%.0f ns of CPU a byte)"
          % (label, c1 - c0, t1 - t0, (c1 - c0) / len(payload) * 1e9))

def many_floods(callers, rate, seconds):
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0)); listener.listen(callers)
    doors, ends = [], []
    for node in range(1, callers + 1):
        c = socket.create_connection(listener.getsockname())
        s, _ = listener.accept()
        doors.append(start_door(node, s.fileno())); s.close()
        ends.append(Caller(c))
    for e in ends:
        at_prompt(e)
    time.sleep(0.5)
    chunk = b"x" * 4096
    c0 = [cpu_of(p.pid) for p in doors]
    t0 = time.monotonic()
    sent = [0] * callers
    while True:
        now = time.monotonic() - t0
        if now >= seconds:
            break
        due = int(rate * now)
        for i, e in enumerate(ends):
            while sent[i] + len(chunk) <= due:
                try:
                    n = e.sock.send(chunk)
                except BlockingIOError:
                    break
                sent[i] += n
            try:
                while e.pump(0):
                    pass
            except EOFError:
                pass
        time.sleep(0.002)
    t1 = time.monotonic()
    shares = [(cpu_of(p.pid) - c) / (t1 - t0) * 100 for p, c in zip(doors, c0)]
    got = sum(sent) / callers / (t1 - t0)
    for p, e in zip(doors, ends):
        end_door(p, e)
    listener.close()
    print("%d callers flooding on loopback, %.0f bytes/s each for %.0f s: door cpu mean %.2f%%, worst %.2f%% of a core"
          % (callers, got, seconds, sum(shares) / len(shares), max(shares)))

one_flood(b"x" * (4 << 20), "fd", "4 MiB of keys at the page prompt:")
one_flood(b"\xff\xf1" * (1 << 20), "telnet", "2 MiB of telnet NOPs at the page prompt:")
many_floods(int(os.environ["CALLERS"]), int(os.environ["RATE"]), float(os.environ["SECONDS_"]))
PY
