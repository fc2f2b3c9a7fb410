#!/usr/bin/env bash
# A whole session of the demo bulletin, run by the real moxnews binary over a
# socket line, with a scripted caller who answers every page prompt at once.
# The news header's step delay is set to 0, so what remains is the door's own
# work. Prints the wall and CPU time of the session, and the door's CPU use
# while it waits at a page prompt with nobody pressing a key.
#   bash bench/viewer_session.sh            (BUILD_DIR=build/release by default)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build/release}
run="$build/bench-viewer"
source bench/demo_board.bash

MOXNEWS="$root/$build/moxnews" RUN="$root/$run" PROMPTS="$root/demo/prompts/" python3 - <<'PY'
import os, select, socket, subprocess, threading, time

run = os.environ["RUN"]
env = dict(os.environ, RA=run + "/RA", DUDAZIR_DRIVE_C=run, DUDAZIR_CONSOLE="none")
PROMPT = b"\r\x1b[K"          # a prompt has loaded: the frames follow
CLOSING = b"MOX News Bulletin, 0.02"

def cpu_of(pid):
    try:  # nanoseconds on a processor, where the kernel keeps them
        with open("/proc/%d/schedstat" % pid) as f:
            return int(f.read().split()[0]) / 1e9
    except (OSError, ValueError, IndexError):
        pass
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

def session(idle_at_first_prompt):
    caller, door = socket.socketpair()
    start = time.monotonic()
    proc = subprocess.Popen([os.environ["MOXNEWS"], "/B38400", "/P1", "/N1", "/T=news"], cwd=run,
                            env=dict(env, DUDAZIR_LINE="fd:%d" % door.fileno()), pass_fds=(door.fileno(),),
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    door.close()
    got, seen, prompts, idle, closed = b"", 0, 0, None, False
    answered, latencies = None, []  # when Enter went out; how long until the next page began
    caller.setblocking(False)
    while True:
        r, _, _ = select.select([caller], [], [], 5)
        if not r:
            break
        try:
            chunk = caller.recv(65536)
        except ConnectionResetError:
            break
        if not chunk:
            break
        if answered is not None and b"\x1b[2J" in chunk:
            latencies.append(time.monotonic() - answered)
            answered = None
        got += chunk
        while True:
            at = got.find(PROMPT, seen)
            # Answer once a frame has followed the prompt's cleared line.
            if at < 0 or len(got) <= at + len(PROMPT) + 1:
                break
            seen = at + len(PROMPT)
            prompts += 1
            if idle_at_first_prompt and idle is None:
                time.sleep(0.2)  # let the first frames go out
                before, t0 = cpu_of(proc.pid), time.monotonic()
                time.sleep(5)
                idle = (cpu_of(proc.pid) - before) / (time.monotonic() - t0)
            caller.send(b"\r")
            answered = time.monotonic()
        if not closed and CLOSING in got:
            closed = True
            caller.send(b" ")  # ends the closing pause early
    killer = threading.Timer(10, proc.kill)  # a door that does not end is a failure, not a figure
    killer.start()
    _, status, usage = os.wait4(proc.pid, 0)
    killer.cancel()
    wall = time.monotonic() - start
    caller.close()
    return (wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss, prompts, len(got), os.waitstatus_to_exitcode(status),
            idle, latencies)

wall, cpu, rss, prompts, sent, code, _, latencies = session(False)
print("whole session (demo bulletin, step delay 0, socket line): %d prompts, %d bytes to the caller, exit %d"
      % (prompts, sent, code))
print("  wall %.3f s   cpu %.3f s   max rss %d KiB" % (wall, cpu, rss))
if latencies:
    print("  Enter at a prompt to the next page's first screen: %s ms"
          % ", ".join("%.2f" % (l * 1000) for l in latencies))
_, _, _, _, _, code, idle, _ = session(True)
print("waiting at a page prompt (frames playing, no key, 5 s): cpu %.3f %% of one core (exit %d)" % (idle * 100, code))
PY
