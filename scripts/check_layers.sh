#!/usr/bin/env bash
# Fails when a source file includes a layer above its own:
# util <- platform <- kit <- viewer (the build enforces it too, through the
# include root each layer's library gets).
set -euo pipefail
cd "$(dirname "$0")/.."
bad=$( {
  grep -nE '#include "(platform|kit|viewer)/' src/util/* || true
  grep -nE '#include "(kit|viewer)/' src/platform/* || true
  grep -rnE '#include "viewer/' src/kit || true
} )
if [ -n "$bad" ]; then
  echo "includes against the layers (util <- platform <- kit <- viewer):"
  echo "$bad"
  exit 1
fi
# The public headers are the whole installed face: they include one another
# as <dudazir/...> and the standard library, nothing else.
bad=$(grep -nE '#include' include/dudazir/*.h |
  grep -vE '#include <(dudazir/[a-z0-9_]+\.h|[a-z_]+)>' || true)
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
