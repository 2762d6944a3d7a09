#!/usr/bin/env bash
# Installs what is missing, builds the game and runs it. Extra arguments go to the game.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j"$(nproc)"
if [[ $# -eq 0 ]]; then
  set -- --headless --frames 300
fi
exec ./build/default/app/steelrank "$@"
