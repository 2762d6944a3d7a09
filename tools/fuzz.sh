#!/usr/bin/env bash
# Builds the libFuzzer targets (preset "fuzz": clang with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs them, several at once.
#
#   tools/fuzz.sh [TARGET|all] [SECONDS]   each target for SECONDS (default 600 = 10 minutes)
#   tools/fuzz.sh --short                  every target for 5 seconds (a smoke run for CI)
#   tools/fuzz.sh --seeds                  remakes the seeds in fuzz/corpus/ from the game's and
#                                          the server's code (the regress-* inputs stay)
#   tools/fuzz.sh --list                   the target names
#
# FUZZ_JOBS (default: 8, or fewer cores) targets run at once; FUZZ_BUILD_JOBS (default: the same)
# compile jobs. The committed seeds are in
# fuzz/corpus/<target>/ and are only read; what a run adds goes to build/fuzz/corpus/<target>/,
# so the next run goes on from there. Findings (crash-*, leak-*, timeout-*, oom-*) land in
# build/fuzz/findings/<target>/, logs in build/fuzz/logs/. Reproduce one with
#   build/fuzz/fuzz/<target> build/fuzz/findings/<target>/crash-...
# Exit status 1 when any target found something.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
targets=(fuzz_save_file fuzz_item_table fuzz_local_string_table fuzz_country_table fuzz_decompression
  fuzz_record_unpack fuzz_template fuzz_server fuzz_online_answer fuzz_input_actions fuzz_resource)

mode=run
case "${1:-}" in
  --short) mode=short; shift ;;
  --seeds) mode=seeds; shift ;;
  --list) printf '%s\n' "${targets[@]}"; exit 0 ;;
esac
which=${1:-all}
seconds=${2:-600}
[[ $mode == short ]] && seconds=5
if [[ $which != all ]]; then
  [[ $which == fuzz_* ]] || which=fuzz_$which
  printf '%s\n' "${targets[@]}" | grep -qx "$which" || { echo "[fuzz] no target $which (--list)" >&2; exit 2; }
  targets=("$which")
fi

bash tools/install-deps.sh
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"${FUZZ_BUILD_JOBS:-$(( $(nproc) < 8 ? $(nproc) : 8 ))}"
bin=build/fuzz/fuzz

if [[ $mode == seeds ]]; then
  # The inputs that once failed (regress-*) stay.
  find fuzz/corpus -type f ! -name 'regress-*' -delete 2>/dev/null || true
  "$bin/make_seeds" fuzz/corpus
  # The new player's save as the game program itself writes it at first start.
  cmake --build --preset default --target steelrank >/dev/null 2>&1 || { cmake --preset default >/dev/null && cmake --build --preset default --target steelrank; }
  tmp=$(mktemp -d)
  build/default/app/steelrank --headless --unpaced --frames 2 --data-dir "$tmp" --config-dir "$tmp" >/dev/null 2>&1
  cp "$tmp/SaveData.es3" fuzz/corpus/fuzz_save_file/game_program_first_start.es3
  rm -rf "$tmp"
  find fuzz/corpus -type f | sort | sed 's/^/[fuzz] seed /'
  exit 0
fi

jobs=${FUZZ_JOBS:-$(( $(nproc) < 8 ? $(nproc) : 8 ))}
mkdir -p build/fuzz/logs
# The targets write scratch files (save files, resources, an SQLite store): memory is fastest.
[[ -z ${TMPDIR:-} && -w /dev/shm ]] && export TMPDIR=/dev/shm
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:symbolize=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

run_one() {
  local t=$1 dict=()
  local work=build/fuzz/corpus/$t findings=build/fuzz/findings/$t log=build/fuzz/logs/$t.log
  mkdir -p "$work" "$findings"
  case $t in
    fuzz_server) dict=(-dict=fuzz/dict/server.dict) ;;
    fuzz_decompression) ;;
    *) dict=(-dict=fuzz/dict/json.dict) ;;
  esac
  local before; before=$(find "$findings" -type f | wc -l)
  local start; start=$(date +%s)
  "$bin/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$findings/" "${dict[@]}" "$work" "fuzz/corpus/$t" >"$log" 2>&1 || true
  local took=$(( $(date +%s) - start ))
  local after; after=$(find "$findings" -type f | wc -l)
  local execs rate
  execs=$(grep 'stat::number_of_executed_units:' "$log" | awk '{print $2}' | tail -n1)
  rate=$(grep 'stat::average_exec_per_sec:' "$log" | awk '{print $2}' | tail -n1)
  printf '[fuzz] %-24s %5ss %12s runs %8s/s  corpus %5s  findings %s\n' "$t" "$took" "${execs:-?}" "${rate:-?}" \
    "$(find "$work" -type f | wc -l)" "$(( after - before ))"
}

results=build/fuzz/logs/results.txt
: >"$results"
for t in "${targets[@]}"; do
  while [[ $(jobs -rp | wc -l) -ge $jobs ]]; do wait -n || true; done
  run_one "$t" | tee -a "$results" &
done
wait
if grep -qv 'findings 0$' "$results"; then
  echo "[fuzz] FINDINGS: see build/fuzz/findings/ and build/fuzz/logs/" >&2
  exit 1
fi
