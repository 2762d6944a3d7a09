#!/usr/bin/env bash
# Installs the Debian packages the project builds and runs with. Idempotent: when everything is
# present it only runs dpkg-query and returns.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config git
  nlohmann-json3-dev zlib1g-dev libfmt-dev
  libcurl4-openssl-dev libcpp-httplib-dev libssl-dev openssl curl
  libsqlite3-dev libpq-dev postgresql
  librecast-dev
  libsdl2-dev libsdl2-ttf-dev libsdl2-mixer-dev fonts-noto-cjk
  libgl-dev libegl-dev libgl1-mesa-dri libstb-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev          # the fuzz targets (tools/fuzz.sh)
  xvfb xauth sox curl               # curl: the health checks of tools/load-test.sh
  haproxy                           # the balancer of tools/cluster-test.sh and tools/cluster/haproxy.cfg
  python3                           # the resource generators (tools/gen_*.py) and their check in the tests
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if [[ ${#missing[@]} -eq 0 ]]; then
  exit 0
fi

echo "[install-deps] installing: ${missing[*]}"
sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then
  sudo_cmd=(sudo)
fi
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
