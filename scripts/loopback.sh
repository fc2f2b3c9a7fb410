#!/usr/bin/env bash
# The door for telnet callers on this machine, with no BBS: socat listens on
# 127.0.0.1:PORT (2323 unless given) and runs examples/hosts/moxnews-front
# for each caller, on the demo bulletin (demo/news, demo/prompts), a node
# directory per caller under build/loopback/. Then, in another terminal:
#   telnet 127.0.0.1 2323
# Ctrl-C here ends it. Installs what it needs from Debian's packages.
#   bash scripts/loopback.sh [PORT [telnet|raw]]
# "raw" serves clients that speak no telnet (nc, socat -,raw,echo=0).
# MOXNEWS names the door to run (else a Release build of the door and of
# dudazir-console in build/release is made or brought up to date);
# LOOPBACK_DIR the nodes' place (else build/loopback).
set -euo pipefail
cd "$(dirname "$0")/.."
me=scripts/loopback.sh
port=${1:-2323}
clients=${2:-telnet}
case $port in '' | *[!0-9]*) echo "$me: the port is a number, not '$port'" >&2; exit 2 ;; esac
case $clients in telnet | raw) ;; *) echo "$me: the clients are telnet or raw, not '$clients'" >&2; exit 2 ;; esac

# shellcheck source=scripts/release_build.sh
. scripts/release_build.sh
need=()
command -v socat >/dev/null || need+=(socat)
command -v flock >/dev/null || need+=(util-linux)
[ -n "${MOXNEWS:-}" ] || need_build_tools
install_needed
if [ -z "${MOXNEWS:-}" ]; then
  build_release "$me" loopback moxnews dudazir-console
  MOXNEWS=$PWD/build/release/moxnews
  console=$PWD/build/release/dudazir-console
else
  console=$(command -v dudazir-console || true)
fi

state=${LOOPBACK_DIR:-build/loopback}
mkdir -p "$state"
state=$(cd "$state" && pwd)
{
  printf 'moxnews=%q\n' "$MOXNEWS"
  printf 'news=%q\n' "$PWD/demo/news"
  printf 'prompts=%q\n' "$PWD/demo/prompts/"
  printf 'nodes=%q\n' "$state/nodes"
  printf 'clients=%s\n' "$clients"
} >"$state/moxnews-front.conf"

echo "moxnews for $clients callers on 127.0.0.1:$port, on the demo bulletin. In another terminal:"
if [ "$clients" = telnet ]; then
  echo "    telnet 127.0.0.1 $port"
else
  echo "    socat -,raw,echo=0,escape=0x1d TCP:127.0.0.1:$port      (Ctrl-] hangs up)"
fi
echo "Each caller gets the first free node (drop files in $state/nodes)."
if [ -n "$console" ]; then
  echo "The nodes' sysop console, as this user in another terminal: $console lists them,"
  echo "$console N takes node N (Ctrl-] lets go). Ctrl-C here ends it."
else
  echo "(no dudazir-console on PATH to watch the nodes with) Ctrl-C here ends it."
fi
export MOXNEWS_FRONT_CONF=$state/moxnews-front.conf
# The front by a path without the tree's own (socat splits its addresses at
# blanks, commas and colons).
exec socat TCP-LISTEN:"$port",bind=127.0.0.1,reuseaddr,fork EXEC:examples/hosts/moxnews-front,nofork
