#!/usr/bin/env bash
# The save's long fault runs, kept out of the test command: a child saving in a loop killed at
# 1000 random moments, and 100 000 single-bit flips of a valid save. Figures in docs/RELIABILITY.md.
#   bash tools/save-fault-test.sh [build folder, default build/asan]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/asan}
if [[ ! -x $build/tests/tests_data ]]; then
  echo "building $build/tests/tests_data"
  cmake --build "$build" --target tests_data -j"$(nproc)"
fi
STEELRANK_SAVE_KILLS=${STEELRANK_SAVE_KILLS:-1000} STEELRANK_BIT_FLIPS=${STEELRANK_BIT_FLIPS:-100000} \
  "$build/tests/tests_data" --gtest_filter='SaveCrashTest.*:SaveFaultTest.NoSingleBitFlipLoadsAsAnotherRecord'
