#!/usr/bin/env bash
# Makes the certificates of the test mail servers in directory $1:
#   ca.crt            a test authority
#   server.crt/.key   signed by it, for localhost and 127.0.0.1
#   other.crt/.key    signed by it, for another name only
#   ca2.crt           an authority that signed nothing the servers show
set -euo pipefail
cd "$1"
key() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:prime256v1 -out "$1" 2>/dev/null; }
ca() {
  key "$1.key"
  openssl req -x509 -new -key "$1.key" -days 2 -subj "/CN=$2" -out "$1.crt" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign"
}
leaf() {  # name, subject CN, subjectAltName
  key "$1.key"
  openssl req -new -key "$1.key" -subj "/CN=$2" -out "$1.csr"
  printf 'subjectAltName=%s\nextendedKeyUsage=serverAuth\n' "$3" > "$1.ext"
  openssl x509 -req -in "$1.csr" -CA ca.crt -CAkey ca.key -CAcreateserial -days 2 \
    -extfile "$1.ext" -out "$1.crt" 2>/dev/null
  rm -f "$1.csr" "$1.ext"
}
ca ca "KIV Test CA"
ca ca2 "KIV Unknown CA"
leaf server localhost "DNS:localhost,IP:127.0.0.1"
leaf other other.invalid "DNS:other.invalid"
chmod 644 ./*.crt ./*.key
