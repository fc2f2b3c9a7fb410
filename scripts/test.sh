#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs every test; then runs each fuzz target for a short fixed time.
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
command -v telnet >/dev/null || need+=(inetutils-telnet)
[ -x /usr/sbin/telnetd ] || need+=(inetutils-telnetd)
command -v socat >/dev/null || need+=(socat)
command -v flock >/dev/null || need+=(util-linux)
# The package test: CPack's Debian package unpacked with dpkg, the examples
# built through pkg-config, the manual pages checked with groff.
command -v dpkg >/dev/null || need+=(dpkg)
command -v pkg-config >/dev/null || need+=(pkgconf)
command -v groff >/dev/null || need+=(groff-base)
if [ ${#need[@]} -gt 0 ]; then
  echo "installing: ${need[*]}"
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" >/dev/null
fi

bash scripts/check_layers.sh
jobs=$(nproc)
cmake -S . -B build/test -DCMAKE_BUILD_TYPE=Debug -DDUDAZIR_SANITIZE=ON >/dev/null
cmake --build build/test -j "$jobs"
bash scripts/check_links.sh build/test
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd build/test && ctest --output-on-failure -j "$jobs")

# Short fuzzing runs, when clang's libFuzzer is there.
if command -v clang++ >/dev/null; then
  CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=Debug -DDUDAZIR_FUZZ=ON >/dev/null
  cmake --build build/fuzz -j "$jobs"
  for target in build/fuzz/*_fuzz; do
    [ -x "$target" ] || continue
    name=$(basename "$target")
    corpus=$(mktemp -d)
    [ -d "fuzz/corpus/$name" ] && cp -r "fuzz/corpus/$name/." "$corpus/"
    echo "fuzzing $name for 20 s"
    "$target" -max_total_time=20 -timeout=10 -rss_limit_mb=2048 -artifact_prefix="build/fuzz/$name-" \
      "$corpus" >"build/fuzz/$name.log" 2>&1 ||
      { tail -40 "build/fuzz/$name.log"; exit 1; }
    rm -rf "$corpus"
  done
fi
echo "all tests passed"
