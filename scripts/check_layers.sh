#!/usr/bin/env bash
# Fails when a source file includes a layer above its own: util <- platform
# <- kit <- viewer, and inside the kit screen <- state <- drivers <- input <-
# output <- macros <- session <- console <- door. The build enforces the same
# through the include root each library gets; this reads the sources, so that
# what the roots cannot see (a "../" path) is refused too. The links between
# the built archives are checked by scripts/check_links.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
kit=(screen state drivers input output macros session console door)
bad=$( {
  grep -rnE '#include "[^"]*\.\./' src include tools tests bench fuzz examples || true
  grep -nE '#include "(platform|kit|viewer)/' src/util/* || true
  grep -nE '#include "(kit|viewer)/' src/platform/* || true
  grep -rnE '#include "viewer/' src/kit || true
  for ((i = 0; i < ${#kit[@]}; i++)); do
    above=$(IFS='|'; echo "${kit[*]:i+1}")
    if [ -n "$above" ]; then grep -rnE "#include \"kit/($above)/" "src/kit/${kit[$i]}" || true; fi
  done
} )
if [ -n "$bad" ]; then
  echo "includes against the layers (util <- platform <- kit <- viewer; in the kit ${kit[*]}), or by a ../ path:"
  echo "$bad"
  exit 1
fi
# No library gets a whole tree as its include root: each sees its own folder
# and those below it, through the links under build/layers/.
bad=$(grep -nE 'target_include_directories\([^)]*\$\{CMAKE_SOURCE_DIR\}(/src)?[ )>]' CMakeLists.txt || true)
if [ -n "$bad" ]; then
  echo "an include root that holds the whole tree:"
  echo "$bad"
  exit 1
fi
# The public headers are the whole installed face: they include one another
# as <dudazir/...> and the standard library, nothing else (the C face the C
# library's <stddef.h> and <stdint.h>).
bad=$(grep -nE '#include' include/dudazir/*.h |
  grep -vE '#include <(dudazir/[a-z0-9_]+\.h|[a-z_]+|stddef\.h|stdint\.h)>' || true)
if [ -n "$bad" ]; then
  echo "public headers including what is not installed with them:"
  echo "$bad"
  exit 1
fi
# The kit's state: each part is written only by the folder that owns it
# (src/kit/state/kit_state.h), and the state itself is reached whole only by
# its reset (src/kit/door/kit_init.cpp) and by the tests' setter.
bad=""
for pair in OwnSys:drivers OwnInput:input OwnOutput:output OwnMacro:macros OwnSession:session OwnHost:session \
            OwnSysop:console OwnProgram:session; do
  name=${pair%%:*} folder=${pair##*:}
  hits=$(grep -rln "\b$name()" src tools | grep -v "^src/kit/$folder/" | grep -v '^src/kit/state/kit_state.h$' || true)
  [ -n "$hits" ] && bad+="$name() outside src/kit/$folder/: $hits"$'\n'
done
hits=$(grep -rlE 'detail::(kit|program)\b' src tools tests bench fuzz |
  grep -vE '^(src/kit/state/kit_state\.h|src/kit/door/kit_init\.cpp|tests/support/test_state\.h)$' || true)
[ -n "$hits" ] && bad+="the whole state reached outside its reset and the tests' setter: $hits"$'\n'
if [ -n "$bad" ]; then
  echo "state written by a folder that does not own it:"
  printf '%s' "$bad"
  exit 1
fi
echo "layers: every include points down"
