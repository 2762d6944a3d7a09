#!/usr/bin/env bash
# Load test of the server program (not part of CI): hundreds of concurrent players over loopback
# HTTPS for several minutes, on SQLite and on a throw-away PostgreSQL cluster, each with the
# load client tools/load_client.cpp. It fails on any error or lost update; the latency
# percentiles and throughput are printed and kept in build/release/load-results/<backend>.json.
#
#   tools/load-test.sh [--clients N] [--seconds S] [--backend sqlite|postgres|both] [--threads T]
#                      [--seed N]
#
# Defaults: 200 clients, 180 s per backend, both backends, an arena seeded with N = 2000 sample
# players (so rankings and opponent lists are full), T = clients + 16 server threads started
# (cpp-httplib keeps one thread per kept-alive connection, see docs/SERVER.md). The server and
# the client are built optimised in build/release. The PostgreSQL cluster is made like
# tools/pg-test.sh does (unix socket only, in a temp folder) but with its durability settings
# left on, as a real one would run.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
clients=200 seconds=180 backend=both threads= seed=2000
while [[ $# -gt 0 ]]; do
  case $1 in
    --clients) clients=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --backend) backend=$2; shift 2 ;;
    --threads) threads=$2; shift 2 ;;
    --seed) seed=$2; shift 2 ;;
    *) echo "usage: $0 [--clients N] [--seconds S] [--backend sqlite|postgres|both] [--threads T] [--seed N]" >&2
       exit 2 ;;
  esac
done
threads=${threads:-$((clients + 16))}

bash tools/install-deps.sh
# The release preset's folder (a worktree keeps at most two build folders: asan and release).
cmake --preset release >/dev/null
cmake --build --preset release -j"$(( $(nproc) < 8 ? $(nproc) : 8 ))" --target steelrank-server steelrank-load-client \
  steelrank-players
mkdir -p build/release/load-results

tmp=$(mktemp -d /tmp/steelrank-load-XXXXXX)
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

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

start_postgres() {
  pg_bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1 || true)
  if [[ -z $pg_bindir || ! -x $pg_bindir/initdb ]]; then
    echo "[load-test] PostgreSQL is not installed (apt-get install postgresql)" >&2
    return 1
  fi
  if [[ $(id -u) -eq 0 ]]; then
    as_db=(runuser -u postgres --)
    chown postgres: "$tmp"
  fi
  "${as_db[@]}" "$pg_bindir/initdb" -D "$tmp/pg" -U steelrank -A trust -E UTF8 >"$tmp/initdb.log" 2>&1 ||
    { cat "$tmp/initdb.log" >&2; return 1; }
  "${as_db[@]}" "$pg_bindir/pg_ctl" -D "$tmp/pg" -l "$tmp/pg.log" -w -t 30 \
    -o "-k $tmp -c listen_addresses= -c max_connections=100" start >/dev/null || { cat "$tmp/pg.log" >&2; return 1; }
  "${as_db[@]}" "$pg_bindir/createdb" -h "$tmp" -U steelrank steelrank_load
  echo "[load-test] PostgreSQL $("$pg_bindir/postgres" --version | awk '{print $3}') up"
}

# The sample players, from the game's player generator, once for both backends.
make_seed_file() {
  [[ -s $tmp/sample-players.jsonl ]] || build/release/app/steelrank-players --count "$seed" --out "$tmp/sample-players.jsonl"
}

run_backend() {
  make_seed_file
  local name=$1 port data=$tmp/$1
  port=$(free_port)
  mkdir -p "$data"
  chmod 700 "$data"
  local env=()
  if [[ $name == postgres ]]; then
    start_postgres || return 1
    # On PostgreSQL a server needs a configured token secret (the processes must share one).
    env=(env STEELRANK_POSTGRES_CONNINFO="host=$tmp user=steelrank dbname=steelrank_load"
         STEELRANK_TOKEN_SECRET="load-test-secret-load-test-secret-0123456")
  fi
  "${env[@]}" build/release/server/steelrank-server --data-dir="$data" --https-port="$port" \
    --public-base-url="https://localhost:$port/" --tls-cert-file="$tmp/tls/server.crt" \
    --tls-key-file="$tmp/tls/server.key" --threads="$threads" --postgres-pool-size=16 \
    --max-connections-per-address=$((clients + 64)) \
    --rate-create-burst=1000000 --seed-file="$tmp/sample-players.jsonl" --seed-if-empty="$seed" --log-level=warn 2>"$tmp/$name-server.log" &
  server_pid=$!
  for _ in $(seq 1 600); do
    curl -sf --cacert "$tmp/tls/ca.crt" "https://localhost:$port/health" >/dev/null 2>&1 && break
    sleep 0.1
  done
  echo "[load-test] $name: $clients clients for $seconds s against port $port ($threads server threads," \
    "$seed sample players)"
  local status=0
  build/release/steelrank-load-client --port "$port" --ca "$tmp/tls/ca.crt" --clients "$clients" \
    --seconds "$seconds" --label "$name" >"build/release/load-results/$name.json" || status=$?
  kill -TERM "$server_pid"
  wait "$server_pid" || { echo "[load-test] $name: the server did not stop cleanly" >&2; status=1; }
  server_pid=
  if grep -q '"level":"error"' "$tmp/$name-server.log"; then
    echo "[load-test] $name: the server logged errors:" >&2
    grep '"level":"error"' "$tmp/$name-server.log" | head -n 5 >&2
    status=1
  fi
  python3 - "build/release/load-results/$name.json" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))
l = r["latency"]
print(f'[load-test] {r["label"]}: {r["requests"]} requests in {r["seconds"]} s ({r["requests_per_second"]}/s), '
      f'errors {r["errors"]}, lost updates {r["lost_updates"]}, setup failures {r["setup_failures"]}; '
      f'latency p50 {l.get("p50_ms")} ms, p90 {l.get("p90_ms")} ms, p99 {l.get("p99_ms")} ms, '
      f'p99.9 {l.get("p99.9_ms")} ms, max {l.get("max_ms")} ms')
for a, s in sorted(r["by_action"].items()):
    print(f'[load-test]   {a:30s} {s["count"]:8d}  p50 {s.get("p50_ms"):8} p99 {s.get("p99_ms"):8} max {s.get("max_ms")}')
for k, n in r["error_kinds"].items():
    print(f'[load-test]   error {k}: {n}')
PY
  return $status
}

overall=0
[[ $backend == sqlite || $backend == both ]] && { run_backend sqlite || overall=1; }
[[ $backend == postgres || $backend == both ]] && { run_backend postgres || overall=1; }
exit $overall
