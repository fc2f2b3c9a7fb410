#!/usr/bin/env bash
# Runs moxnews in local mode on the demo board, in this terminal: lays out a
# scratch board (the host's files made from host/host.txt, the news directory
# news/, the prompts prompts/, all beside this script) and starts the door
# there. Nothing beside this script is changed.
#   run-demo.sh [RUN_DIR]     (default: a new directory under ${TMPDIR:-/tmp})
# MOXNEWS and HOSTFILE name the programs; by default those installed with
# this script (<prefix>/bin), else the ones on PATH.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
me=$(basename "$0")

if [ ! -t 0 ] || [ ! -t 1 ]; then
  echo "$me: the demo draws the sysop's screen in this terminal, and there is none: run it in a terminal of 80 x 25 or more" >&2
  exit 2
fi

program() {
  local name=$1 bin
  bin=$(cd "$here/../../../bin" 2>/dev/null && pwd) || bin=
  if [ -n "$bin" ] && [ -x "$bin/$name" ]; then echo "$bin/$name"; else command -v "$name" || true; fi
}
moxnews=${MOXNEWS:-$(program moxnews)}
hostfile=${HOSTFILE:-$(program hostfile)}
for p in "$moxnews" "$hostfile"; do
  if [ -z "$p" ] || [ ! -x "$p" ]; then
    echo "$me: moxnews and hostfile are needed (set MOXNEWS and HOSTFILE, or put them on PATH)" >&2
    exit 1
  fi
done

# The board: EXITINFO.BBS where the door starts, the host's other files in
# the RA directory. Paths inside the records are on drive C:, the run dir.
run=${1:-$(mktemp -d "${TMPDIR:-/tmp}/moxnews-demo.XXXXXX")}
mkdir -p "$run"
run=$(cd "$run" && pwd)
rm -rf "$run/RA" "$run/EXITINFO.BBS"
mkdir -p "$run/RA/TEXT"
"$hostfile" make "$here/host/host.txt" "$run/RA" >/dev/null
mv "$run/RA/EXITINFO.BBS" "$run/"
: >"$run/RA/MOX.LOG"  # the host creates its log; the door only appends to it
export RA="$run/RA"
export PROMPTS="$here/prompts/"  # the trailing separator is part of the value
export DUDAZIR_DRIVE_C="$run"
unset DUDAZIR_CONSOLE DUDAZIR_LINE DUDAZIR_DROPFILE

rows=$(tput lines 2>/dev/null || echo 25)
cols=$(tput cols 2>/dev/null || echo 80)
if [ "$rows" -lt 25 ] || [ "$cols" -lt 80 ]; then
  echo "note: the door draws 80 x 25; this terminal is $cols x $rows"
  sleep 2
fi

set +e
(cd "$run" && "$moxnews" /L "/T=$here/news")
code=$?
set -e
echo
echo "moxnews ended with exit code $code. Left in $run:"
if [ "$code" = 255 ]; then
  echo "  EXITINFO.BBS     the session record, not written back after Ctrl-C"
elif [ -f "$run/EXITINFO.BBS" ]; then
  echo "  EXITINFO.BBS     the session record, written back"
fi
if [ -f "$run/RA/USERDOES.0" ]; then
  case $code in
    0) why="left by the bulletin's normal end" ;;
    255) why="left: Ctrl-C ends the door at once" ;;
    *) why="left by the run-time error" ;;
  esac
  echo "  RA/USERDOES.0    node 0's activity ($why)"
fi
[ -s "$run/RA/MOX.LOG" ] && echo "  RA/MOX.LOG       the host's log, with the door's lines"
echo "Dump a host file with: $hostfile dump $run/EXITINFO.BBS"
exit "$code"
