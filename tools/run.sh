#!/usr/bin/env bash
# Installs what is missing, builds, starts the local game server in the background and runs the
# game against it; the server stops when the game exits. Extra arguments go to the game.
#
# The server keeps its database, certificate, token secret, mail outbox and log in
# $STEELRANK_SERVER_DIR (default: $XDG_DATA_HOME/steelrank/server, i.e.
# ~/.local/share/steelrank/server) and listens on 127.0.0.1:$STEELRANK_SERVER_PORT (8443).
# On the first run it makes a local CA and certificate and seeds sample players made by the game's
# player generator (steelrank-players) into the empty arena.
set -euo pipefail
# Paths given to the game are meant from where the command was typed, not from the repository.
caller_dir=$PWD
args=()
expect_path=0
for a in "$@"; do
  if ((expect_path)) && [[ $a != /* ]]; then
    a="$caller_dir/$a"
  elif [[ $a == --*=* ]]; then
    case ${a%%=*} in
      --screenshot | --data-dir | --config-dir | --resources | --ca-file)
        v=${a#*=}
        [[ $v == /* ]] || a="${a%%=*}=$caller_dir/$v"
        ;;
    esac
  fi
  expect_path=0
  case $a in --screenshot | --data-dir | --config-dir | --resources | --ca-file) expect_path=1 ;; esac
  args+=("$a")
done
set -- ${args[@]+"${args[@]}"}
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
echo "[run] configuring build/default"
cmake --preset default >/dev/null
# Only what runs here; the tests are tools/test.sh's.
echo "[run] building the game, the server and the player generator (the first build takes a few minutes)"
cmake --build --preset default -j"$(nproc)" --target steelrank steelrank-server steelrank-players

data_home=${XDG_DATA_HOME:-$HOME/.local/share}
server_dir=${STEELRANK_SERVER_DIR:-$data_home/steelrank/server}
port=${STEELRANK_SERVER_PORT:-8443}
base="https://localhost:$port/"
mkdir -p "$server_dir"
chmod 700 "$server_dir"
bash tools/make-local-cert.sh "$server_dir/tls" >/dev/null
ca="$server_dir/tls/ca.crt"
log="$server_dir/server.log"
touch "$log"
chmod 600 "$log"

# Something already listening there is not ours to use or to stop.
if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
  echo "[run] port $port is in use; stop what listens there or set STEELRANK_SERVER_PORT" >&2
  exit 1
fi

# The sample players of an empty arena: written once, imported by the server when it finds no player.
seed_file="$server_dir/sample-players.jsonl"
if [[ ! -s $seed_file ]]; then
  echo "[run] making 60 sample players from the item table ($seed_file)"
  ./build/default/app/steelrank-players --count 60 --out "$seed_file" 2>>"$log"
fi

./build/default/server/steelrank-server \
  --data-dir "$server_dir" \
  --tls-cert-file "$server_dir/tls/server.crt" --tls-key-file "$server_dir/tls/server.key" \
  --https-port "$port" --public-base-url "$base" \
  --seed-file "$seed_file" --seed-if-empty 60 2>>"$log" &
server_pid=$!
stop_server() {
  if kill -0 "$server_pid" 2>/dev/null; then
    kill -TERM "$server_pid"
    wait "$server_pid" || true
  fi
}
trap stop_server EXIT

# Up when its health check answers over TLS with our CA, like the game will talk to it.
for _ in $(seq 300); do
  if curl -sf -o /dev/null --max-time 1 --cacert "$ca" "${base}health"; then
    break
  fi
  if ! kill -0 "$server_pid" 2>/dev/null; then
    echo "[run] the server did not start; the end of $log:" >&2
    tail -n 20 "$log" >&2
    exit 1
  fi
  sleep 0.1
done
if ! curl -sf -o /dev/null --max-time 2 --cacert "$ca" "${base}health"; then
  echo "[run] the server does not answer its health check at ${base}health; see $log" >&2
  exit 1
fi
echo "[run] server at $base (data: $server_dir, log: $log)"

# Until the lobby exists the run goes straight into a ranking battle against the server's players.
# With a display the game opens its window; without one it runs headless for a short while so the
# start-up log shows it working.
if [[ $# -eq 0 ]]; then
  set -- --battle ranking
  if [[ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
    set -- "$@" --headless --frames 300
  fi
fi
status=0
./build/default/app/steelrank --server "$base" --ca-file "$ca" "$@" || status=$?
exit "$status"
