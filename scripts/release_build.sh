# Sourced by the scripts that build the door for a sysop to try it (demo.sh,
# loopback.sh), from the top of the tree: what they install from Debian's
# packages, and their Release build in build/release.

# Adds to the array `need` what a Release build needs and is missing.
need_build_tools() {
  command -v cmake >/dev/null || need+=(cmake)
  command -v g++ >/dev/null || need+=(g++)
  [ -f /usr/include/ncursesw/curses.h ] || [ -f /usr/include/curses.h ] || need+=(libncurses-dev)
  command -v ld.lld >/dev/null || need+=(lld)  # the doors' code laid out in the order a session runs it
}

# Installs the packages in `need`, if there are any.
install_needed() {
  if [ ${#need[@]} -gt 0 ]; then
    echo "installing: ${need[*]}"
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" >/dev/null
  fi
}

# build_release SCRIPT LOGNAME TARGET...: builds the targets in build/release;
# when that fails, shows the build's output and ends the script.
build_release() {
  local me=$1 log=build/$2-build.log
  shift 2
  echo "building $* (Release) ..."
  mkdir -p build
  { cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DDUDAZIR_TESTS=OFF -DDUDAZIR_BENCH=OFF &&
    cmake --build build/release -j "$(nproc)" --target "$@"; } >"$log" 2>&1 ||
    { cat "$log"; echo "$me: the build failed (output above, kept in $log)" >&2; exit 1; }
}
