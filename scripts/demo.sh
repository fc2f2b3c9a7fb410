#!/usr/bin/env bash
# Builds the door and the host-file tool, lays out a small board in a scratch
# directory under build/ (the repository stays clean) and runs the news viewer
# in local mode on the demo bulletin, in this terminal (demo/run-demo.sh, the
# same script the package installs). Installs what it needs from Debian's
# packages when it is missing.
#   bash scripts/demo.sh
set -euo pipefail
cd "$(dirname "$0")/.."

# Refused at once, not after the build: the door would wait for keys that
# cannot come until its inactivity limit.
if [ ! -t 0 ] || [ ! -t 1 ]; then
  echo "scripts/demo.sh: the demo shows the door in this terminal, and there is none: run it in a terminal of 80 x 25 or more" >&2
  exit 2
fi

# shellcheck source=scripts/release_build.sh
. scripts/release_build.sh
need=()
need_build_tools
install_needed

build=build/release
if [ ! -d tools/hostfile ]; then
  echo "scripts/demo.sh: the hostfile tool (tools/hostfile) is missing from this tree" >&2
  exit 1
fi
build_release scripts/demo.sh demo moxnews hostfile

MOXNEWS="$PWD/$build/moxnews" HOSTFILE="$PWD/$build/hostfile" exec bash demo/run-demo.sh build/demo-run
