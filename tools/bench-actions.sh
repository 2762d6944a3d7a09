#!/usr/bin/env bash
# Per-action load figures of the server (not part of CI): an arena of N players made with the bulk
# seed, then each action alone at each connection count, side by side with the trivial endpoint
# (GET /live) and the health check in the same run. Prints one table row per backend, action and
# connection count (requests a second, p50, p99, share of /live's rate) and keeps the load
# client's JSON in build/release/bench-actions/.
#
#   tools/bench-actions.sh [--backend sqlite|postgres] [--players N] [--connections "1 16 64"]
#                          [--seconds S] [--actions "live my_info_get ..."] [--keep-db DIR]
#
# Defaults: PostgreSQL, 100 000 players, 1 16 64 connections, 10 s per run, every action. The
# server and the load client come from the release preset (built here if missing). The seed's
# mech records come from the game's player generator (steelrank-players, 2000 of them).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
backend=postgres players=100000 connections="1 16 64" seconds=10
actions="live health my_info_get rank_list country_rank_list player_info_get battle_enemy_get battle_end_modify"
while [[ $# -gt 0 ]]; do
  case $1 in
    --backend) backend=$2; shift 2 ;;
    --players) players=$2; shift 2 ;;
    --connections) connections=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --actions) actions=$2; shift 2 ;;
    *) sed -n '2,13p' "$0" >&2; exit 2 ;;
  esac
done

build=build/release
if [[ ! -x $build/server/steelrank-server || ! -x $build/steelrank-load-client || ! -x $build/app/steelrank-players ]]; then
  cmake --preset release >/dev/null
  cmake --build --preset release -j8 --target steelrank-server steelrank-load-client steelrank-players
fi
out=$build/bench-actions
mkdir -p "$out"

tmp=$(mktemp -d /tmp/steelrank-bench-XXXXXX)
chmod 755 "$tmp"
server_pid= pg_bindir= as_db=()
cleanup() {
  [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null || true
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
  "${as_db[@]}" "$pg_bindir/pg_ctl" -D "$tmp/pg" -l "$tmp/pg.log" -w -t 60 \
    -o "-k $tmp -c listen_addresses= -c max_connections=200 -c shared_buffers=1GB" start >/dev/null
  "${as_db[@]}" "$pg_bindir/createdb" -h "$tmp" -U steelrank steelrank_bench
  env+=(STEELRANK_POSTGRES_CONNINFO="host=$tmp user=steelrank dbname=steelrank_bench")
fi

$build/app/steelrank-players --count 2000 --out "$tmp/pool.jsonl" 2>/dev/null
start=$(date +%s.%N)
"${env[@]}" $build/server/steelrank-server admin bulk-seed "$tmp/pool.jsonl" --count "$players" --pool 2000 \
  "${common[@]}" 2>"$tmp/seed.log" | sed 's/^/[bench] /'
echo "[bench] $backend: $players players seeded in $(python3 -c "print(round($(date +%s.%N) - $start, 1))") s (whole command)"

"${env[@]}" $build/server/steelrank-server "${common[@]}" --https-port="$port" \
  --public-base-url="https://localhost:$port/" --tls-cert-file="$tmp/tls/server.crt" \
  --tls-key-file="$tmp/tls/server.key" --rate-create-burst=1000000 --access-log-sample=1000 \
  --max-connections-per-address=1000 2>"$tmp/server.log" &
server_pid=$!
for _ in $(seq 1 600); do
  curl -sf --cacert "$tmp/tls/ca.crt" "https://localhost:$port/live" >/dev/null 2>&1 && break
  sleep 0.1
done

printf '| backend | players | action | connections | req/s | p50 ms | p99 ms | %% of /live |\n|---|---|---|---|---|---|---|---|\n'
for c in $connections; do
  live_rate=
  for a in $actions; do
    file=$out/$backend-$players-$a-$c.json
    $build/steelrank-load-client --port "$port" --ca "$tmp/tls/ca.crt" --clients "$c" --seconds "$seconds" \
      --action "$a" --depth "$players" --label "$backend-$a-$c" >"$file" || true
    row=$(python3 - "$file" "$a" "${live_rate:-0}" <<'PY'
import json, sys
r = json.load(open(sys.argv[1])); a = sys.argv[2]; live = float(sys.argv[3])
key = "/" + a if a in ("live", "health") else a
s = r["by_action"].get(key, {})
rate = r["requests_per_second"]
share = "100" if a == "live" else (f"{100.0 * rate / live:.0f}" if live else "-")
err = f' ({r["errors"]} errors)' if r["errors"] else ""
print(f'{rate}|{s.get("p50_ms")}|{s.get("p99_ms")}|{share}{err}')
PY
)
    IFS='|' read -r rate p50 p99 share <<<"$row"
    [[ $a == live ]] && live_rate=$rate
    echo "| $backend | $players | $a | $c | $rate | $p50 | $p99 | $share |"
  done
done
kill -TERM "$server_pid"; wait "$server_pid" || true; server_pid=
if grep -q '"level":"error"' "$tmp/server.log"; then
  echo "[bench] the server logged errors:" >&2
  grep '"level":"error"' "$tmp/server.log" | head -n 5 >&2
fi
