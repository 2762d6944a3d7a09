#!/usr/bin/env bash
# Several server processes on one PostgreSQL behind a balancer, on loopback (not part of CI):
# a throw-away PostgreSQL cluster, three steelrank-server instances with one token secret,
# haproxy with tools/cluster/haproxy.cfg in front. Then
#  1. read throughput of one instance alone against the three behind the balancer;
#  2. the game's mix of actions through the balancer, one instance killed (SIGKILL) during it:
#     no acknowledged write may be lost (scores and cloud saves are checked at the end, through
#     the other instances), and errors must stop within 2 s of the kill.
# It fails when a write is lost, errors go on, or an instance that should answer does not.
#
# On one machine the comparison is only fair with the cores split (taskset): the load client,
# the balancer and PostgreSQL each get their own, and every instance the same share. One
# instance is measured behind the balancer too (a second haproxy front with only that
# instance), so the two figures differ by the instance count alone: one share against three.
# Defaults on 15 cores or more: load client 0-5, haproxy 6-8, instances 9 / 10 / 11 (one core
# each), PostgreSQL 12 and up; fewer cores: no pinning. (haproxy on two cores was the limit of
# the three instances.)
#
#   tools/cluster-test.sh [--clients N] [--seconds S] [--players N] [--read-seconds S]
#                         [--client-cpus LIST] [--balancer-cpus LIST] [--db-cpus LIST]
#                         [--instance-cpus "LIST1 LIST2 LIST3"] [--reads "my_info_get player_info_get"]
#                         [--rounds N]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
clients=96 seconds=20 players=5000 read_seconds=8 rounds=3 reads="my_info_get player_info_get"
cores=$(nproc --all)
if ((cores >= 15)); then
  client_cpus=0-5 balancer_cpus=6-8 instance_cpus="9 10 11" db_cpus=12-$((cores - 1))
else
  client_cpus= balancer_cpus= instance_cpus= db_cpus=
fi
while [[ $# -gt 0 ]]; do
  case $1 in
    --clients) clients=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --players) players=$2; shift 2 ;;
    --read-seconds) read_seconds=$2; shift 2 ;;
    --reads) reads=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --client-cpus) client_cpus=$2; shift 2 ;;
    --balancer-cpus) balancer_cpus=$2; shift 2 ;;
    --db-cpus) db_cpus=$2; shift 2 ;;
    --instance-cpus) instance_cpus=$2; shift 2 ;;
    *) sed -n '2,23p' "$0" >&2; exit 2 ;;
  esac
done
read -r -a instance_cpu <<<"$instance_cpus"
# `on CPUS cmd...` runs cmd on those cores. `pin CPUS` gives the same as a prefix for commands
# started with `&`, so that $! is the process itself and not a subshell around it.
on() { local cpus=$1; shift; if [[ -n $cpus ]]; then taskset -c "$cpus" "$@"; else "$@"; fi; }
pin() { pinned=(); [[ -z $1 ]] || pinned=(taskset -c "$1"); }
command -v haproxy >/dev/null || { echo "[cluster] haproxy is missing (tools/install-deps.sh)" >&2; exit 1; }
build=build/release
if [[ ! -x $build/server/steelrank-server || ! -x $build/steelrank-load-client ]]; then
  cmake --preset release >/dev/null
  cmake --build --preset release -j8 --target steelrank-server steelrank-load-client
fi

tmp=$(mktemp -d /tmp/steelrank-cluster-XXXXXX)
chmod 755 "$tmp"
pids=() pg_bindir=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1) as_db=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  "${as_db[@]}" "$pg_bindir/pg_ctl" -D "$tmp/pg" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$tmp"
}
trap cleanup EXIT
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
bash tools/make-local-cert.sh "$tmp/tls" >/dev/null

if [[ $(id -u) -eq 0 ]]; then
  as_db=(runuser -u postgres --)
  chown postgres: "$tmp"
fi
"${as_db[@]}" "$pg_bindir/initdb" -D "$tmp/pg" -U steelrank -A trust -E UTF8 >"$tmp/initdb.log" 2>&1
on "$db_cpus" "${as_db[@]}" "$pg_bindir/pg_ctl" -D "$tmp/pg" -l "$tmp/pg.log" -w -t 60 \
  -o "-k $tmp -c listen_addresses= -c max_connections=200" start >/dev/null
"${as_db[@]}" "$pg_bindir/createdb" -h "$tmp" -U steelrank steelrank_cluster
export STEELRANK_POSTGRES_CONNINFO="host=$tmp user=steelrank dbname=steelrank_cluster"
export STEELRANK_TOKEN_SECRET="cluster-secret-cluster-secret-cluster-0123"

$build/server/steelrank-server admin bulk-seed tests/fixtures/seed_players.jsonl --count "$players" \
  --data-dir "$tmp/seed" --log-level warn | sed 's/^/[cluster] /'

front=$(free_port)
declare -a https http
start_instance() {  # index
  local i=$1
  pin "${instance_cpu[$((i - 1))]:-}"
  "${pinned[@]}" "$build/server/steelrank-server" --data-dir="$tmp/s$i" --https-port="${https[$i]}" --http-port="${http[$i]}" \
    --public-base-url="https://localhost:$front/" --tls-cert-file="$tmp/tls/server.crt" \
    --tls-key-file="$tmp/tls/server.key" --rate-create-burst=1000000 --rate-sign-in-burst=1000000 \
    --password-hash-iterations=1000 --max-connections-per-address=4096 --postgres-pool-size=32 \
    --access-log-sample=1000 --log-level=warn 2>>"$tmp/s$i.log" &
  pids[$i]=$!
}
for i in 1 2 3; do
  https[$i]=$(free_port); http[$i]=$(free_port)
  start_instance "$i"
done
for i in 1 2 3; do
  for _ in $(seq 1 300); do curl -sf "http://127.0.0.1:${http[$i]}/live" >/dev/null 2>&1 && break; sleep 0.1; done
  curl -sf "http://127.0.0.1:${http[$i]}/live" >/dev/null || { echo "[cluster] instance $i did not start" >&2; cat "$tmp/s$i.log" >&2; exit 1; }
done
front_one=$(free_port)
sed -e "s/@FRONT@/$front/" -e "s/@S1@/${https[1]}/" -e "s/@S2@/${https[2]}/" -e "s/@S3@/${https[3]}/" \
  -e "s/@CHECK1@/${http[1]}/" -e "s/@CHECK2@/${http[2]}/" -e "s/@CHECK3@/${http[3]}/" \
  tools/cluster/haproxy.cfg >"$tmp/haproxy.cfg"
# The same balancer with instance 1 alone behind it: the one-instance figure takes the same path.
sed -e "s/127.0.0.1:$front/127.0.0.1:$front_one/" -e '/server s2/d' -e '/server s3/d' "$tmp/haproxy.cfg" >"$tmp/haproxy-one.cfg"
pin "$balancer_cpus"
"${pinned[@]}" haproxy -f "$tmp/haproxy.cfg" -db >"$tmp/haproxy.log" 2>&1 &
pids[4]=$!
"${pinned[@]}" haproxy -f "$tmp/haproxy-one.cfg" -db >"$tmp/haproxy-one.log" 2>&1 &
pids[5]=$!
sleep 1
echo "[cluster] PostgreSQL, 3 instances (${https[*]}) and haproxy on $front (instance 1 alone on $front_one) up; $players players"
echo "[cluster] cores: load client ${client_cpus:-any}, haproxy ${balancer_cpus:-any}, instances ${instance_cpus:-any}, PostgreSQL ${db_cpus:-any}"

load() {  # port seconds label [extra...]
  local port=$1 s=$2 label=$3; shift 3
  on "$client_cpus" $build/steelrank-load-client --port "$port" --ca "$tmp/tls/ca.crt" --clients "$clients" --seconds "$s" \
    --label "$label" "$@" >"$tmp/$label.json" || true
  python3 -c "import json,sys; r=json.load(open('$tmp/$label.json')); print(r['requests_per_second'], r['errors'], r['lost_updates'], r.get('first_error_s'), r.get('last_error_s'), r['setup_failures'])"
}
status=0
echo "[cluster] $(uptime)"
for a in $reads; do
  # Alternated, a few times, so that a change in the machine's load shows as a spread; the
  # median of the rounds is the figure.
  ratios=()
  for round in $(seq 1 "$rounds"); do
    read -r one _ <<<"$(load "$front_one" "$read_seconds" "one-$a-$round" --action "$a")"
    read -r three _ <<<"$(load "$front" "$read_seconds" "three-$a-$round" --action "$a")"
    ratio=$(python3 -c "print(round($three / max($one, 1), 2))")
    ratios+=("$ratio")
    echo "[cluster] $a with $clients connections through haproxy: one instance $one/s, three $three/s (${ratio}x)"
  done
  echo "[cluster] $a: three instances against one, median of $rounds rounds: $(python3 -c "import statistics, sys; print(statistics.median(map(float, sys.argv[1:])))" "${ratios[@]}")x"
done
echo "[cluster] $(uptime)"

# The game's mix through the balancer; instance 2 is killed a third of the way in.
kill_at=$((seconds / 3))
( sleep $((kill_at + 1)); kill -KILL "${pids[2]}"; echo "[cluster] instance 2 killed" ) &
killer=$!
read -r rate errors lost first last setup <<<"$(load "$front" "$seconds" mixed-kill --allow-errors 1)"
wait "$killer" || true
echo "[cluster] mix through haproxy: $rate/s, $errors errors (first at ${first} s, last at ${last} s of the run;" \
  "kill at about $((kill_at + 1)) s, counted from the end of the set-up), lost updates $lost, set-up failures $setup"
[[ $lost == 0 && $setup == 0 ]] || { echo "[cluster] FAILED: acknowledged writes lost" >&2; status=1; }
if [[ $errors != 0 && $last != None ]]; then
  python3 -c "import sys; sys.exit(0 if $last - $first <= 2.0 else 1)" ||
    { echo "[cluster] FAILED: errors went on for more than 2 s" >&2; status=1; }
fi
for i in 1 3; do
  curl -sf "http://127.0.0.1:${http[$i]}/health" >/dev/null || { echo "[cluster] FAILED: instance $i does not answer" >&2; status=1; }
done
grep -h '"level":"error"' "$tmp"/s1.log "$tmp"/s3.log | head -n 3 >&2 || true
[[ $status == 0 ]] && echo "[cluster] OK"
exit $status
