#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer
# (warnings are errors) and runs every test; then runs each fuzz target for a
# short fixed time (FUZZ_SECONDS, 20 by default; FUZZ_SECONDS=0 skips it).
# Installs what it needs from Debian's packages when it is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

need=()
command -v cmake >/dev/null || need+=(cmake)
command -v g++ >/dev/null || need+=(g++)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
[ -f /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
[ -f /usr/include/ncursesw/curses.h ] || [ -f /usr/include/curses.h ] || need+=(libncurses-dev)
command -v tmux >/dev/null || need+=(tmux)
command -v sz >/dev/null || need+=(lrzsz)
command -v clang++ >/dev/null || need+=(clang)
# The Release doors are linked with lld where it is there (their code in the
# order a session runs it).
command -v ld.lld >/dev/null || need+=(lld)
command -v telnet >/dev/null || need+=(inetutils-telnet)
[ -x /usr/sbin/telnetd ] || need+=(inetutils-telnetd)
command -v socat >/dev/null || need+=(socat)
command -v flock >/dev/null || need+=(util-linux)
# The package test: CPack's Debian packages unpacked with dpkg, the examples
# built through pkg-config, the manual pages checked with groff, the packages
# with lintian.
command -v dpkg >/dev/null || need+=(dpkg)
command -v pkg-config >/dev/null || need+=(pkgconf)
command -v groff >/dev/null || need+=(groff-base)
command -v lintian >/dev/null || need+=(lintian)
command -v gzip >/dev/null || need+=(gzip)
# The socket unit's front run as systemd runs it, one process per connection.
command -v systemd-socket-activate >/dev/null || need+=(systemd)
[ -x /usr/sbin/logrotate ] || need+=(logrotate)
if [ ${#need[@]} -gt 0 ]; then
  echo "installing: ${need[*]}"
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" >/dev/null
fi

bash scripts/check_layers.sh
jobs=$(nproc)
cmake -S . -B build/test -DCMAKE_BUILD_TYPE=Debug -DDUDAZIR_SANITIZE=ON -DDUDAZIR_WERROR=ON >/dev/null
cmake --build build/test -j "$jobs"
bash scripts/check_links.sh build/test
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd build/test && ctest --output-on-failure -j "$jobs")

# Short fuzzing runs, when clang's libFuzzer is there: FUZZ_SECONDS each
# (20 by default; 0 leaves them out, for a quick run).
fuzz_seconds=${FUZZ_SECONDS:-20}
if command -v clang++ >/dev/null && [ "$fuzz_seconds" -gt 0 ]; then
  CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=Debug -DDUDAZIR_FUZZ=ON >/dev/null
  cmake --build build/fuzz -j "$jobs"
  for target in build/fuzz/*_fuzz; do
    [ -x "$target" ] || continue
    name=$(basename "$target")
    corpus=$(mktemp -d)
    [ -d "fuzz/corpus/$name" ] && cp -r "fuzz/corpus/$name/." "$corpus/"
    echo "fuzzing $name for $fuzz_seconds s"
    "$target" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 -artifact_prefix="build/fuzz/$name-" \
      "$corpus" >"build/fuzz/$name.log" 2>&1 ||
      { tail -40 "build/fuzz/$name.log"; exit 1; }
    rm -rf "$corpus"
  done
fi
echo "all tests passed"
