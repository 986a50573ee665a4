#!/usr/bin/env bash
# Certificates and settings as an operator meets them, on the demo
# installation with signed Facturae 3.2.2 invoices:
#  1. a PKCS#12 file encrypted the legacy way (RC2-40, `openssl pkcs12
#     -export -legacy`) signs like any other; where OpenSSL's legacy provider
#     cannot be loaded the run says that the file's encryption is not
#     supported, not that the password is wrong;
#  2. a 512-bit RSA key, and an unset KAVCERTPASS, end the run with exit code
#     3, a NOT-STARTED line naming the reason, one stderr line, nothing else;
#  3. Mode and Entorn of [Verifactu] are taken in any letter case, and an
#     unknown one is refused naming what is accepted;
#  4. the next program missing (KAVEXE naming an empty folder, or unset) is
#     reported: a NOT-CHAINED line before END, one stderr line, exit code 2;
#  5. stderr names paths with this system's separator only.
#   settings_refused_test.sh TORVANE1 KAVDATA SOURCE_DIR WORK_DIR
set -euo pipefail
program=$1 kavdata=$2 source=$3 work=$4
demo=$source/examples/demo
password=prova-$$
fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work/demo"
cp -r "$demo/root" "$demo/tmp" "$demo/bin" "$work/demo/"
"$kavdata" build "$demo/description.json" "$work/demo/root" >/dev/null
dir=$work/demo

# Certificates: the usual one, re-exported the legacy way, and a weak one.
bash "$source/tests/e2e/make_signing_certificate.sh" "$work/ca" "$password" >/dev/null
(
  cd "$work/ca"
  openssl pkcs12 -export -legacy -inkey signer.key -in signer.pem -out legacy.p12 \
    -passout "pass:$password" 2>/dev/null
  openssl req -x509 -newkey rsa:512 -nodes -keyout weak.key -out weak.pem -days 30 \
    -subj "/C=ES/O=Prova/CN=Clau curta" 2>/dev/null
  openssl pkcs12 -export -inkey weak.key -in weak.pem -out weak.p12 -passout "pass:$password"
)
openssl pkcs12 -in "$work/ca/legacy.p12" -info -noout -passin "pass:$password" -legacy 2>&1 |
  grep -q 'RC2' || fail "the legacy file is not RC2-encrypted"

# Runs TORVANE1 with a fresh session; the words given (VAR=VALUE, -u VAR)
# change its environment; sets $code.
run() {
  rm -rf "$dir/session" "$dir/root/DOCUMENT" "$dir/root/CSB"
  cp -r "$dir/tmp" "$dir/session"
  code=0
  ( cd "$dir" && env -u TERM KAVCERTPASS="$password" KAVROOT="$dir/root/" KAVEXE="$dir/bin/" \
      KAVTMP="$dir/session" env "$@" "$program" </dev/null >"$dir/stdout" 2>"$dir/stderr" ) || code=$?
}
# Sets section SECTION of Pexa.ini to the lines given (none: removes it).
section() {
  local name=$1
  shift
  perl -0777 -i -pe "s/\\r\\n\\[$name\\]\\r\\n.*?(?=\\r\\n\\[|\\z)//s" "$dir/root/Pexa.ini"
  [ $# -gt 0 ] || return 0
  printf '\r\n[%s]\r\n' "$name" >>"$dir/root/Pexa.ini"
  for line in "$@"; do printf '%s\r\n' "$line" >>"$dir/root/Pexa.ini"; done
}
expect_not_started() { # WHAT REASON
  [ "$code" = 3 ] || fail "$1: exit code $code, not 3"
  [ ! -e "$dir/root/DOCUMENT" ] || fail "$1: invoices were written"
  [ ! -e "$dir/session/chain.log" ] || fail "$1: a program was started"
  [ "$(wc -l <"$dir/stderr")" = 1 ] || fail "$1: stderr is not one line: $(cat "$dir/stderr")"
  grep -aq "^NOT-STARTED.*$2" "$dir/session/TORVANE1.LOG" ||
    fail "$1: no NOT-STARTED line with '$2': $(cat "$dir/session/TORVANE1.LOG")"
  grep -q -- "$2" "$dir/stderr" || fail "$1: stderr does not say '$2': $(cat "$dir/stderr")"
  ! grep -q '\\' "$dir/stderr" || fail "$1: stderr mixes separators: $(cat "$dir/stderr")"
  echo "not started ($1): $(cat "$dir/stderr")"
}

# 1. The legacy file signs; without the legacy provider it is named unsupported.
cp "$work/ca/legacy.p12" "$dir/root/legacy.p12"
section Facturae "Versio=3.2.2" "Certificat=legacy.p12"
run
[ "$code" = 0 ] || fail "legacy certificate: exit code $code: $(cat "$dir/stderr")"
first=$(cd "$dir/root" && find DOCUMENT -name '*.xml' | sort | head -1)
grep -q '<ds:SignatureValue' "$dir/root/$first" || fail "legacy certificate: $first is not signed"
if command -v xmlsec1 >/dev/null; then
  xmlsec1 --verify --trusted-pem "$work/ca/ca.pem" \
    --id-attr:Id "http://uri.etsi.org/01903/v1.3.2#:SignedProperties" "$dir/root/$first" \
    >/dev/null 2>&1 || fail "legacy certificate: $first does not verify"
fi
echo "legacy certificate: signed"
run OPENSSL_MODULES="$work/no-modules"
expect_not_started "no legacy provider" "encryption (legacy PKCS#12, e.g. RC2) is not supported"

# 2. A weak key; the password unset.
cp "$work/ca/weak.p12" "$dir/root/weak.p12"
section Facturae "Versio=3.2.2" "Certificat=weak.p12"
run
expect_not_started "512-bit key" "RSA key shorter than 2048 bits"
section Facturae "Versio=3.2.2" "Certificat=legacy.p12"
run -u KAVCERTPASS
expect_not_started "password unset" "KAVCERTPASS is not set"

# 3. Verifactu values in any case; an unknown one names the accepted values.
section Facturae "Versio=3.2.2"
section Verifactu "Mode=verifactu" "Entorn=Proves"
run
[ "$code" = 0 ] || fail "Mode=verifactu: exit code $code: $(cat "$dir/stderr")"
ls "$dir/root/VERIFACTU"/*/R*.XML >/dev/null 2>&1 || fail "Mode=verifactu: no request file"
echo "Mode=verifactu, Entorn=Proves: records kept"
section Verifactu "Mode=sif"
run
expect_not_started "unknown mode" "accepted: VERIFACTU"
section Verifactu
section Facturae

# 4. The next program missing.
mkdir -p "$work/empty-bin"
for programs in "$work/empty-bin/" unset; do
  if [ "$programs" = unset ]; then run -u KAVEXE; else run KAVEXE="$programs"; fi
  [ "$code" = 2 ] || fail "next program missing ($programs): exit code $code"
  [ ! -e "$dir/session/chain.log" ] || fail "next program missing ($programs): something started"
  tail -n 2 "$dir/session/TORVANE1.LOG" | head -n 1 | grep -aq $'^NOT-CHAINED\t.*KAVTAR\tno such program\r$' ||
    fail "next program missing ($programs): no NOT-CHAINED line before END: $(cat "$dir/session/TORVANE1.LOG")"
  tail -n 1 "$dir/session/TORVANE1.LOG" | grep -aq '^END' || fail "END is not last"
  [ "$(wc -l <"$dir/stderr")" = 1 ] || fail "next program missing: stderr: $(cat "$dir/stderr")"
  reason="no such program"
  if [ "$programs" = unset ]; then reason="$reason, KAVEXE is not set"; fi
  grep -qF "KAVTAR was not started ($reason); see $dir/session/TORVANE1.LOG" "$dir/stderr" ||
    fail "next program missing ($programs): stderr: $(cat "$dir/stderr")"
  echo "next program missing ($programs): $(cat "$dir/stderr")"
done
echo "settings refused: all checks passed"
