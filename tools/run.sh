#!/usr/bin/env bash
# Installs what is missing, builds the game and runs it. Extra arguments go to the game.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j"$(nproc)"
# The window opens when there is a display; without one the game runs headless for a moment.
if [[ $# -eq 0 && -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "run.sh: no display; running headless for 300 frames (try: xvfb-run -a bash tools/run.sh)" >&2
  set -- --headless --frames 300
fi
exec ./build/default/app/steelrank "$@"
