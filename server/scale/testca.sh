#!/usr/bin/env bash
# Makes a throwaway certificate authority and a leaf for 127.0.0.1 and localhost, for tests and the
# local scale set-up only: players' machines never trust it. Usage: testca.sh DIR
# Writes DIR/ca.pem (what a client trusts), DIR/server.pem and DIR/server.key (what nginx serves).
set -euo pipefail
dir="${1:?usage: testca.sh DIR}"
mkdir -p "$dir"
cd "$dir"
umask 077
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 \
  -subj "/CN=quillop test ca" -keyout ca.key -out ca.pem \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj "/CN=127.0.0.1" \
  -keyout server.key -out server.csr 2>/dev/null
cat > leaf.ext <<'EXT'
basicConstraints=CA:FALSE
keyUsage=critical,digitalSignature
extendedKeyUsage=serverAuth
subjectAltName=IP:127.0.0.1,DNS:localhost
EXT
openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 \
  -extfile leaf.ext -out server.pem 2>/dev/null
rm -f server.csr leaf.ext ca.srl
# The CA's key is not needed again; nobody can sign with it once it is gone.
rm -f ca.key
chmod 644 ca.pem server.pem
