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
echo "layers: every include points down"
