#!/usr/bin/env bash
# Makes the throw-away certificates for talking to agency-standin over
# mutual TLS, in tests and in the benchmark:
#   make_standin_certificates.sh DIR PASSWORD
# DIR gets:
#   ca.pem                  the authority of both sides (the server's roots to
#                           trust, and the stand-in's --client-ca)
#   server.pem, server.key  the stand-in's certificate, for 127.0.0.1 and localhost
#   client.p12              the sender's certificate and key, opened with PASSWORD
#   other-ca.pem            another authority, which the stand-in does not accept
#   other-client.p12        a client certificate issued by it, opened with PASSWORD
set -euo pipefail
dir=$1 password=$2
mkdir -p "$dir"
cd "$dir"
authority() {  # NAME: NAME.pem, NAME.key
  openssl req -x509 -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.pem" -days 30 \
    -subj "/C=ES/O=Prova/CN=Autoritat $1" -addext basicConstraints=critical,CA:TRUE \
    -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null
}
issue() {  # NAME AUTHORITY SUBJECT EXTENSIONS: NAME.pem, NAME.key
  openssl req -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.csr" -subj "$3" 2>/dev/null
  printf '%b' "$4" >"$1.ext"
  openssl x509 -req -in "$1.csr" -CA "$2.pem" -CAkey "$2.key" -CAcreateserial -out "$1.pem" \
    -days 30 -extfile "$1.ext" 2>/dev/null
  rm -f "$1.csr" "$1.ext" "$2.srl"
}
authority ca
authority other-ca
issue server ca "/C=ES/O=Prova/CN=127.0.0.1" \
  'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\nsubjectAltName=IP:127.0.0.1,DNS:localhost\n'
client_extensions='basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=clientAuth\n'
issue client ca "/C=ES/O=Administracio de prova/serialNumber=IDCES-89890001K/CN=Remitent de prova" \
  "$client_extensions"
issue other-client other-ca "/C=ES/O=Altra/CN=Remitent desconegut" "$client_extensions"
for name in client other-client; do
  openssl pkcs12 -export -inkey "$name.key" -in "$name.pem" -out "$name.p12" -passout "pass:$password"
  rm -f "$name.key" "$name.pem"
done
rm -f ca.key other-ca.key
