#!/usr/bin/env bash
# KAVSEND.EXE on the Windows build, under Wine, against agency-standin (the
# POSIX build's: TORVANE_STANDIN, else build/release/agency-standin in the
# source folder; without it, or without the agency's schemas, SKIPPED): the
# demo installation's billing records made by TORVANE1.EXE are sent through
# WinHTTP with the client certificate imported from its PKCS#12 file, a SOAP
# fault Server leaves a request for the next start (exit 2), the next start
# sends it (exit 0); every record is accepted once, and the answers kept
# are read back by the Linux side's kavdata verifactu check. A client
# certificate the stand-in does not accept ends KAVSEND.EXE with exit 3.
# The address names localhost: Wine checks the server's name against the
# DNS names of its certificate only, not its IP addresses.
# Arguments: see demo_installation_win32.sh.
source "$(dirname "$0")/demo_installation_win32.sh"

kavsend=$(dirname "$program")/KAVSEND.EXE
standin=${TORVANE_STANDIN:-$source/build/release/agency-standin}
posix_kavdata=${TORVANE_POSIX_KAVDATA:-$source/build/release/kavdata}
schemas=${TORVANE_SCHEMA_DIR:-}
if [ ! -f "$kavsend" ] || [ ! -x "$standin" ] || [ -z "$schemas" ] ||
   [ ! -f "$schemas/verifactu/SuministroLR.xsd" ]; then
  echo "kavsend_win32: SKIPPED, needs KAVSEND.EXE, $standin and verifactu/SuministroLR.xsd"
  exit 0
fi
password=prova-$$
bash "$source/tests/verifactu/make_standin_certificates.sh" "$work/certificates" "$password"
printf '1 fault-server code=20009 text=Error interno en el servidor\n' >"$work/script"
"$standin" --certificate "$work/certificates/server.pem" --key "$work/certificates/server.key" \
  --client-ca "$work/certificates/ca.pem" --port-file "$work/port" --log "$work/log" \
  --script "$work/script" --schemas "$schemas/verifactu" --wait 0 2>"$work/standin.err" &
standin_pid=$!
trap 'kill $standin_pid 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  [ -s "$work/port" ] && break
  sleep 0.1
done
[ -s "$work/port" ] || fail "the stand-in did not start: $(cat "$work/standin.err")"

make_base
demo=$work/demo
install "$demo"
cp "$work/certificates/client.p12" "$demo/root/Remitent.p12"
cp "$work/certificates/ca.pem" "$demo/root/Arrels.pem"
printf '\r\n[Facturae]\r\nVersio=3.2.2\r\n[Verifactu]\r\nMode=VERIFACTU\r\nPersonesFisiques=12345678Z\r\nCertificat=Remitent.p12\r\nCAServidor=Arrels.pem\r\nAdreca=https://localhost:%s/wlpl/TIKE-CONT/ws/SistemaFacturacion/VerifactuSOAP\r\n' \
  "$(cat "$work/port")" >>"$demo/root/Pexa.ini"
run "$demo"
records=$(cat "$demo"/root/VERIFACTU/*/CADENA.TXT | grep -ac '^A' || true)
[ "$records" -gt 0 ] || fail "TORVANE1.EXE made no billing record"

send() {  # EXPECTED_EXIT [--no-wait]
  local expected=$1 code=0
  shift
  KAVCERTPASS=$password KAVTMP="$(windows_path "$demo/tmp")" "${wine[@]}" "$kavsend" "$@" \
    "$(windows_path "$demo/root")\\" </dev/null >"$work/send.out" 2>"$work/send.err" || code=$?
  [ "$code" = "$expected" ] ||
    fail "KAVSEND.EXE ended with $code, not $expected: $(cat "$work/send.err") $(tail -3 "$demo/tmp/KAVSEND.LOG" 2>/dev/null)"
}
send 2 --no-wait
grep -aq '^NOT-ANSWERED	.*SOAP fault Server 20009' "$demo/tmp/KAVSEND.LOG" ||
  fail "the Server fault is not in KAVSEND.LOG: $(cat "$demo/tmp/KAVSEND.LOG")"
send 0 --no-wait
accepted=$(cut -f1-3 "$work/log" | sort | uniq | wc -l)
[ "$(wc -l <"$work/log")" = "$records" ] && [ "$accepted" = "$records" ] ||
  fail "$records records, the stand-in accepted $(wc -l <"$work/log") lines, $accepted distinct"
"$posix_kavdata" verifactu check "$demo/root" >"$work/check.txt" ||
  fail "kavdata verifactu check: $(cat "$work/check.txt")"
grep -q 'requests answered' "$work/check.txt" || fail "no answers kept: $(cat "$work/check.txt")"
send 0
echo "kavsend_win32: $records records sent through WinHTTP, each accepted once"

cp "$work/certificates/other-client.p12" "$demo/root/Remitent.p12"
rm -f "$demo"/root/VERIFACTU/*/RESPOSTES.TXT
send 3 --no-wait
[ "$(wc -l <"$work/send.err")" = 1 ] && grep -q 'Remitent.p12' "$work/send.err" ||
  fail "a refused certificate: $(cat "$work/send.err")"
echo "kavsend_win32: a refused certificate ends with exit 3: $(cat "$work/send.err")"
