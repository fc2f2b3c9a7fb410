#!/usr/bin/env bash
# Fails when an archive of the build calls what only an archive above it
# defines: the layers' order (util <- platform <- the kit's folders <-
# viewer) holds for the links too, not only for the includes. A bare
# declaration of a higher layer's function, or an include reached by a path
# the include roots do not give, builds and links into a program that has
# both archives; it is refused here.
#   scripts/check_links.sh <build directory>
set -euo pipefail
build=${1:?usage: check_links.sh <build directory>}
order=(dudazir_util dudazir_platform dudazir_screen dudazir_drivers dudazir_input dudazir_output
       dudazir_macros dudazir_session dudazir_console dudazir viewer console_tool)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
present=()
for lib in "${order[@]}"; do
  archive="$build/lib$lib.a"
  [ -f "$archive" ] || continue
  present+=("$lib")
  nm -g --defined-only "$archive" 2>/dev/null | awk 'NF >= 3 && $2 != "U" {print $3}' | sort -u >"$tmp/$lib.def"
  nm -g -u "$archive" 2>/dev/null | awk '$1 == "U" {print $2}' | sort -u >"$tmp/$lib.undef"
done
bad=0
for ((i = 0; i < ${#present[@]}; i++)); do
  lib=${present[$i]}
  # What this archive and those below it define.
  : >"$tmp/below"
  for ((j = 0; j <= i; j++)); do cat "$tmp/${present[$j]}.def" >>"$tmp/below"; done
  sort -u -o "$tmp/below" "$tmp/below"
  for ((j = i + 1; j < ${#present[@]}; j++)); do
    upper=${present[$j]}
    hits=$(comm -12 "$tmp/$lib.undef" "$tmp/$upper.def" | comm -23 - "$tmp/below" || true)
    if [ -n "$hits" ]; then
      echo "lib$lib.a calls what only lib$upper.a defines:"
      echo "$hits" | c++filt | sed 's/^/  /'
      bad=1
    fi
  done
done
[ "$bad" = 0 ] || exit 1
echo "links: no archive calls one above it (${#present[@]} archives)"
