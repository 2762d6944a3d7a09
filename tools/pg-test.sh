#!/usr/bin/env bash
# Runs the server's storage tests against a throw-away PostgreSQL cluster: initdb into a temp
# folder, a server listening only on a unix socket in that folder (no TCP port), one database,
# then the tests with STEELRANK_TEST_POSTGRES pointing at it; the cluster is removed afterwards.
# As root, the cluster runs as the "postgres" user (PostgreSQL refuses to run as root).
# Usage: tools/pg-test.sh [BUILD_DIR] [extra gtest arguments]   (BUILD_DIR default build/default)
# Needs the Debian package postgresql; without it the run is skipped with a message.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/default}
shift || true
tests="$build/tests/tests_server"
if [[ ! -x "$tests" ]]; then
  echo "[pg-test] $tests is missing; build first (cmake --build --preset default)" >&2
  exit 1
fi

bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1 || true)
if [[ -z "$bindir" || ! -x "$bindir/initdb" ]]; then
  echo "[pg-test] SKIPPED: PostgreSQL is not installed (apt-get install postgresql)"
  exit 0
fi

as_db=()
if [[ $(id -u) -eq 0 ]]; then
  if ! id postgres >/dev/null 2>&1; then
    echo "[pg-test] SKIPPED: running as root and there is no postgres user to run the cluster" >&2
    exit 0
  fi
  as_db=(runuser -u postgres --)
fi

tmp=$(mktemp -d /tmp/steelrank-pg-XXXXXX)
chmod 755 "$tmp"
[[ ${#as_db[@]} -gt 0 ]] && chown postgres: "$tmp"
cleanup() {
  "${as_db[@]}" "$bindir/pg_ctl" -D "$tmp/data" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$tmp"
}
trap cleanup EXIT

start=$(date +%s%N)
"${as_db[@]}" "$bindir/initdb" -D "$tmp/data" -U steelrank -A trust -E UTF8 --no-sync >"$tmp/initdb.log" 2>&1 ||
  { cat "$tmp/initdb.log" >&2; exit 1; }
# Durability is worthless for a cluster that lives a minute.
"${as_db[@]}" "$bindir/pg_ctl" -D "$tmp/data" -l "$tmp/server.log" -w -t 30 \
  -o "-k $tmp -c listen_addresses= -c fsync=off -c synchronous_commit=off -c full_page_writes=off" start >/dev/null ||
  { cat "$tmp/server.log" >&2; exit 1; }
"${as_db[@]}" "$bindir/createdb" -h "$tmp" -U steelrank steelrank_test
ready=$(date +%s%N)
seconds() { printf '%d.%d' $(( $1 / 1000000000 )) $(( $1 / 100000000 % 10 )); }
printf '[pg-test] cluster up in %s s (PostgreSQL %s)\n' "$(seconds $((ready - start)))" \
  "$("$bindir/postgres" --version | awk '{print $3}')"

export STEELRANK_TEST_POSTGRES="host=$tmp user=steelrank dbname=steelrank_test"
status=0
"$tests" --gtest_filter='Backends/StorageTest.*/postgresql' "$@" || status=$?
done_at=$(date +%s%N)
printf '[pg-test] tests took %s s, %s s in all\n' "$(seconds $((done_at - ready)))" "$(seconds $((done_at - start)))"
exit $status
