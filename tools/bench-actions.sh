#!/usr/bin/env bash
# Per-action load figures of the server (not part of CI): an arena of N players made with the bulk
# seed, then each action alone at each connection count, side by side with the trivial endpoint
# (GET /live) and the health check in the same run. Prints one table row per backend, action and
# connection count (requests a second, p50, p99, share of /live's rate) and keeps the load
# client's JSON in build/release/bench-actions/.
#
#   tools/bench-actions.sh [--backend sqlite|postgres] [--players N] [--connections "1 16 64"]
#                          [--seconds S] [--actions "live my_info_get ..."]
#                          [--client-cpus LIST] [--server-cpus LIST] [--db-cpus LIST]
#                          [--server-args "--postgres-pool-size=16 ..."]
#                          [--servers "before=PATH after=PATH pool32=PATH|--postgres-pool-size=32"]
#                          [--pool FILE]
#
# Defaults: PostgreSQL, 100 000 players, 1 16 64 connections, 10 s per run, every action. The
# server and the load client come from the release preset (built here if missing). The seed's
# mech records come from the game's player generator (steelrank-players, 2000 of them).
# On one machine the load client, the server and PostgreSQL each get their own cores (taskset),
# so that the client's TLS does not run on the server's cores: by default a third of the cores
# each (SQLite runs inside the server, which then has two thirds). The split and the load
# average (uptime) are printed with the table. The server's PostgreSQL pool is the largest
# connection count of the run (one database connection per request at once). --servers compares servers (binaries, or one
# binary with other settings after "|", comma-separated) on the same arena in the same run.
# --pool: the generator's players to seed from, made before (steelrank-players --count 2000).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
backend=postgres players=100000 connections="1 16 64" seconds=10
actions="live health my_info_get rank_list country_rank_list player_info_get battle_enemy_get battle_end_modify battle_end_rising"
while [[ $# -gt 0 ]]; do
  case $1 in
    --backend) backend=$2; shift 2 ;;
    --players) players=$2; shift 2 ;;
    --connections) connections=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --actions) actions=$2; shift 2 ;;
    --client-cpus) client_cpus=$2; shift 2 ;;
    --server-cpus) server_cpus=$2; shift 2 ;;
    --db-cpus) db_cpus=$2; shift 2 ;;
    --server-args) server_args=$2; shift 2 ;;
    --servers) servers=$2; shift 2 ;;
    --pool) pool=$2; shift 2 ;;
    *) sed -n '2,23p' "$0" >&2; exit 2 ;;
  esac
done
cores=$(nproc --all)
third=$((cores / 3))
: "${client_cpus:=0-$((third - 1))}"
if [[ $backend == postgres ]]; then
  : "${server_cpus:=$third-$((2 * third - 1))}"
  : "${db_cpus:=$((2 * third))-$((cores - 1))}"
else
  : "${server_cpus:=$third-$((cores - 1))}"
  : "${db_cpus:=}"
fi
server_args=${server_args:-}
servers=${servers:-this=build/release/server/steelrank-server}
# `on CPUS cmd...` runs cmd on those cores. `pin CPUS` gives the same as a prefix for commands
# started with `&`, so that $! is the process itself and not a subshell around it.
on() { local cpus=$1; shift; if [[ -n $cpus ]]; then taskset -c "$cpus" "$@"; else "$@"; fi; }
pin() { pinned=(); [[ -z $1 ]] || pinned=(taskset -c "$1"); }

build=build/release
pool=${pool:-}
targets=()
[[ -x $build/server/steelrank-server ]] || targets+=(steelrank-server)
[[ -x $build/steelrank-load-client ]] || targets+=(steelrank-load-client)
[[ -n $pool || -x $build/app/steelrank-players ]] || targets+=(steelrank-players)
if ((${#targets[@]})); then
  cmake --preset release >/dev/null
  cmake --build --preset release -j8 --target "${targets[@]}"
fi
out=$build/bench-actions
mkdir -p "$out"

tmp=$(mktemp -d /tmp/steelrank-bench-XXXXXX)
chmod 755 "$tmp"
pids=() pg_bindir= as_db=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null && wait "$p" 2>/dev/null || true; done
  if [[ -n $pg_bindir && -d $tmp/pg ]]; then
    "${as_db[@]}" "$pg_bindir/pg_ctl" -D "$tmp/pg" -m immediate stop >/dev/null 2>&1 || true
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT
bash tools/make-local-cert.sh "$tmp/tls" >/dev/null
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')

common=(--data-dir="$tmp/data" --log-level=warn)
env=(env STEELRANK_TOKEN_SECRET="bench-secret-bench-secret-bench-secret-0123")
if [[ $backend == postgres ]]; then
  pg_bindir=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)
  if [[ $(id -u) -eq 0 ]]; then
    as_db=(runuser -u postgres --)
    chown postgres: "$tmp"
  fi
  "${as_db[@]}" "$pg_bindir/initdb" -D "$tmp/pg" -U steelrank -A trust -E UTF8 >"$tmp/initdb.log" 2>&1
  # Durable as a real one (fsync and synchronous commit on), with memory for a million players.
  on "$db_cpus" "${as_db[@]}" "$pg_bindir/pg_ctl" -D "$tmp/pg" -l "$tmp/pg.log" -w -t 60 \
    -o "-k $tmp -c listen_addresses= -c max_connections=400 -c shared_buffers=1GB" start >/dev/null
  "${as_db[@]}" "$pg_bindir/createdb" -h "$tmp" -U steelrank steelrank_bench
  env+=(STEELRANK_POSTGRES_CONNINFO="host=$tmp user=steelrank dbname=steelrank_bench")
fi

if [[ -n $pool ]]; then
  cp "$pool" "$tmp/pool.jsonl"
else
  $build/app/steelrank-players --count 2000 --out "$tmp/pool.jsonl" 2>/dev/null
fi
start=$(date +%s.%N)
# The seed is made by the first server of the list: an older binary refuses a newer schema, and
# the newer ones migrate it when they start.
first=${servers%% *} first=${first#*=} first=${first%%|*}
"${env[@]}" "$first" admin bulk-seed "$tmp/pool.jsonl" --count "$players" --pool 2000 \
  "${common[@]}" 2>"$tmp/seed.log" | sed 's/^/[bench] /'
echo "[bench] $backend: $players players seeded in $(python3 -c "print(round($(date +%s.%N) - $start, 1))") s (whole command)"

# Every server to compare runs at once on the same database and cores; the load goes to one at a
# time, each action to each server in turn, so a change of the machine's load hits all alike.
declare -a labels ports pids
# A PostgreSQL connection for each request served at once: none waits for the pool.
max_connections=$(tr ' ' '\n' <<<"$connections" | sort -n | tail -n 1)
i=0
for v in $servers; do
  label=${v%%=*} rest=${v#*=}
  bin=${rest%%|*} extra=
  [[ $rest == *"|"* ]] && extra=${rest#*|}
  labels[$i]=$label
  ports[$i]=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  # SQLite: each server gets a copy of the seeded file (one file shared by two processes would
  # have each one's checkpoints and locks in the other's figures).
  mkdir -m 700 -p "$tmp/data-$label"
  [[ $backend == sqlite ]] && cp "$tmp/data/steelrank.sqlite" "$tmp/data-$label/steelrank.sqlite"
  pin "$server_cpus"
  # shellcheck disable=SC2086
  "${pinned[@]}" "${env[@]}" "$bin" --log-level=warn --data-dir="$tmp/data-$label" --https-port="${ports[$i]}" \
    --public-base-url="https://localhost:${ports[$i]}/" --tls-cert-file="$tmp/tls/server.crt" \
    --tls-key-file="$tmp/tls/server.key" --rate-create-burst=1000000 --access-log-sample=1000 \
    --max-connections-per-address=1000 --postgres-pool-size="$max_connections" $server_args ${extra//,/ } \
    2>"$tmp/server-$label.log" &
  pids[$i]=$!
  i=$((i + 1))
done
for i in "${!ports[@]}"; do
  for _ in $(seq 1 600); do
    curl -sf --cacert "$tmp/tls/ca.crt" "https://localhost:${ports[$i]}/live" >/dev/null 2>&1 && break
    sleep 0.1
  done
done

echo "[bench] cores: load client ${client_cpus:-any}, server ${server_cpus:-any}, PostgreSQL ${db_cpus:-(none)}${server_args:+; server $server_args}"
echo "[bench] servers: $servers"
printf '| backend | players | server | action | connections | req/s | p50 ms | p99 ms | %% of /live |\n|---|---|---|---|---|---|---|---|---|\n'
declare -A live_rate
for c in $connections; do
  live_rate=() live_mean=0
  echo "[bench] $(uptime)"
  for a in $actions; do
    for i in "${!ports[@]}"; do
      label=${labels[$i]}
      file=$out/$backend-$players-$label-$a-$c.json
      on "$client_cpus" $build/steelrank-load-client --port "${ports[$i]}" --ca "$tmp/tls/ca.crt" --clients "$c" \
        --seconds "$seconds" --action "$a" --depth "$players" --label "$backend-$label-$a-$c" >"$file" || true
      row=$(python3 - "$file" "$a" "${live_mean:-0}" <<'PY'
import json, sys
r = json.load(open(sys.argv[1])); a = sys.argv[2]; live = float(sys.argv[3])
key = "/" + a if a in ("live", "health") else "battle_end_modify" if a == "battle_end_rising" else a
s = r["by_action"].get(key, {})
rate = r["requests_per_second"]
share = "100" if a == "live" else (f"{100.0 * rate / live:.0f}" if live else "-")
err = f' ({r["errors"]} errors, {r["lost_updates"]} lost)' if r["errors"] or r["lost_updates"] else ""
print(f'{rate}|{s.get("p50_ms")}|{s.get("p99_ms")}|{share}{err}')
PY
)
      IFS='|' read -r rate p50 p99 share <<<"$row"
      [[ $a == live ]] && live_rate[$label]=$rate
      echo "| $backend | $players | $label | $a | $c | $rate | $p50 | $p99 | $share |"
    done
    # The share is of /live's mean over the servers: /live is the same code in every one, so
    # the mean is the better measure of what the machine gave at that moment.
    if [[ $a == live ]]; then
      live_mean=$(python3 -c "import sys; v=[float(x) for x in sys.argv[1:]]; print(sum(v)/len(v))" "${live_rate[@]}")
    fi
  done
done
echo "[bench] $(uptime)"
for i in "${!pids[@]}"; do
  echo "[bench] server ${labels[$i]}: $(($(ps -o rss= -p "${pids[$i]}") / 1024)) MB resident"
done
for p in "${pids[@]}"; do kill -TERM "$p"; wait "$p" || true; done
pids=()
for label in "${labels[@]}"; do
  if grep -q '"level":"error"' "$tmp/server-$label.log"; then
    echo "[bench] server $label logged errors:" >&2
    grep '"level":"error"' "$tmp/server-$label.log" | head -n 5 >&2
  fi
done
