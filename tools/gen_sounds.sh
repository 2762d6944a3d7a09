#!/usr/bin/env bash
# Remakes every sound effect and music track under resources/Sound from tools/sound_synth.cpp.
# Output is deterministic: the synthesiser uses fixed seeds and writes 16-bit PCM without dither.
# Usage: bash tools/gen_sounds.sh [resources folder]   (default: the repository's resources/)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(dirname "$here")
out=${1:-"$repo/resources"}
cxx=${CXX:-c++}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# No -ffast-math: it would let the compiler reorder float sums and change the bytes.
"$cxx" -std=c++20 -O2 -Wall -Wextra -o "$work/sound_synth" "$here/sound_synth.cpp"
"$work/sound_synth" "$out"

if command -v sox >/dev/null 2>&1; then
  # Report the level of each file as a quick look for silent or clipped output.
  for f in "$out"/Sound/SE/*.wav "$out"/Sound/BGM/*.wav; do
    peak=$(sox "$f" -n stat 2>&1 | awk '/Maximum amplitude/ {print $3}')
    rms=$(sox "$f" -n stat 2>&1 | awk '/RMS     amplitude/ {print $3}')
    printf '%-40s peak %s  rms %s\n' "${f#"$out"/}" "$peak" "$rms"
  done
fi
du -ch "$out"/Sound/SE/*.wav "$out"/Sound/BGM/*.wav | tail -n 1
