#!/usr/bin/env bash
# Makes a local certificate authority and a server certificate for localhost and 127.0.0.1 in
# the given folder:
#   ca.crt      the CA the game trusts (its CA-file setting)
#   ca.key      the CA's key (0600); only this script uses it
#   server.crt  the server certificate (tls_cert_file), signed by the CA
#   server.key  the server's key (0600; tls_key_file)
# Idempotent: a folder whose certificate still verifies against its CA for 30 more days is
# left as it is. Usage: tools/make-local-cert.sh FOLDER
set -euo pipefail

if [[ $# -ne 1 ]]; then
  echo "usage: $0 FOLDER" >&2
  exit 64
fi
dir=$1
mkdir -p "$dir"
chmod 700 "$dir"
cd "$dir"

if [[ -s ca.crt && -s ca.key && -s server.crt && -s server.key ]] &&
   openssl verify -CAfile ca.crt server.crt >/dev/null 2>&1 &&
   openssl x509 -in server.crt -noout -checkend $((30 * 24 * 3600)) >/dev/null 2>&1; then
  echo "[make-local-cert] $dir already holds a valid certificate"
  exit 0
fi

umask 077
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

if [[ ! -s ca.key || ! -s ca.crt ]] ||
   ! openssl x509 -in ca.crt -noout -checkend $((60 * 24 * 3600)) >/dev/null 2>&1; then
  openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$tmp/ca.key" 2>/dev/null
  openssl req -x509 -new -key "$tmp/ca.key" -sha256 -days 3650 -subj "/CN=steelrank local CA" \
    -addext "basicConstraints=critical,CA:TRUE,pathlen:0" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -addext "subjectKeyIdentifier=hash" -out "$tmp/ca.crt"
  mv "$tmp/ca.key" ca.key
  mv "$tmp/ca.crt" ca.crt
fi

openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$tmp/server.key" 2>/dev/null
openssl req -new -key "$tmp/server.key" -subj "/CN=localhost" -out "$tmp/server.csr"
cat > "$tmp/ext.cnf" <<'EXT'
basicConstraints=critical,CA:FALSE
keyUsage=critical,digitalSignature,keyEncipherment
extendedKeyUsage=serverAuth
subjectAltName=DNS:localhost,IP:127.0.0.1,IP:::1
authorityKeyIdentifier=keyid
subjectKeyIdentifier=hash
EXT
# 825 days: the longest validity that clients accept for a server certificate.
openssl x509 -req -in "$tmp/server.csr" -CA ca.crt -CAkey ca.key -CAcreateserial -CAserial "$tmp/ca.srl" \
  -sha256 -days 825 -extfile "$tmp/ext.cnf" -out "$tmp/server.crt" 2>/dev/null
mv "$tmp/server.key" server.key
mv "$tmp/server.crt" server.crt
chmod 600 ca.key server.key
chmod 644 ca.crt server.crt
openssl verify -CAfile ca.crt server.crt >/dev/null
echo "[make-local-cert] made $dir/ca.crt and $dir/server.crt (localhost, 127.0.0.1, ::1)"
