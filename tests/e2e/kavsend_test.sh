#!/usr/bin/env bash
# kavsend end to end against agency-standin (mutual TLS on 127.0.0.1), on a
# generated installation of 3000 units whose owners are all in scope
# (entities, and every individual named) (Facturae 3.2.2, billing records):
#  1. month 1, then kavsend --no-wait again and again while the stand-in
#     answers a SOAP fault Server, drops connections before and after
#     recording, answers 503, refuses an issuer with fault Client 4112, and
#     accepts some records with errors; one kavsend is killed (kill -9)
#     while the stand-in holds an answer back;
#  2. month 2 with Enviament=AUTOMATIC: TORVANE1 starts kavsend itself;
#     then one invoice of month 1 annulled with kavdata verifactu annul (a
#     second annulment of it refused), its request sent, and kavview marks
#     its page annulled;
#  3. then: every record (annulments too) of every chain store was accepted by the stand-in
#     exactly once (its log), every kept answer's CSV is the one the stand-in
#     gave the records it recorded (or the record's kept line is the 3000 of
#     a resend), kavsend --status shows nothing unsent, kavdata verifactu
#     check holds, and a kavsend with nothing to send exits 0;
#  4. a client certificate the stand-in does not accept: one line naming it,
#     exit 3.
#   kavsend_test.sh TORVANE1 KAVDATA SOURCE_DIR WORK_DIR
set -euo pipefail
program=$1 kavdata=$2 source=$3 work=$4
build=$(dirname "$program")
kavsend=$build/kavsend standin=$build/agency-standin
password=prova-$$
fail() { echo "FAIL: $*" >&2; exit 1; }
if [ ! -x "$kavsend" ] || [ ! -x "$standin" ]; then
  echo "kavsend: SKIPPED, no kavsend or agency-standin built"
  exit 0
fi
schemas=${TORVANE_SCHEMA_DIR:-}
if [ -z "$schemas" ] || [ ! -f "$schemas/verifactu/SuministroLR.xsd" ]; then
  echo "kavsend: SKIPPED, the stand-in needs verifactu/SuministroLR.xsd in TORVANE_SCHEMA_DIR"
  exit 0
fi

rm -rf "$work"
mkdir -p "$work"
bash "$source/tests/verifactu/make_standin_certificates.sh" "$work/certs" "$password"
dir=$work/installation
"$kavdata" generate --units 3000 --seed 12 "$dir" >/dev/null
mkdir -p "$dir/bin"
cp "$source"/examples/demo/bin/* "$dir/bin/"
cp "$work/certs/client.p12" "$dir/root/Remitent.p12"
cp "$work/certs/ca.pem" "$dir/root/Arrels.pem"
cp "$dir/tmp/pent.tmp" "$work/pent.tmp"

# The stand-in, ended by this script however it ends; started anew for each
# script (it reads back what it accepted), so its request numbers count from
# 1 for each.
printf '%s\n' "1 fault-server code=20009 text=Error interno en el servidor" "2 drop-before" \
  "4 status code=503" "5 drop-after" \
  "7 fault-client code=4112 text=El titular del certificado debe ser Obligado Emision" \
  "9 errors code=2005 text=El importe total no coincide" >"$work/faults.txt"
echo "* accept delay=4" >"$work/slow.txt"
: >"$work/accept.txt"
standin_pid=
stop_standin() {
  if [ -n "$standin_pid" ]; then
    kill "$standin_pid" 2>/dev/null || true
    wait "$standin_pid" 2>/dev/null || true
  fi
  standin_pid=
}
trap stop_standin EXIT
start_standin() {  # SCRIPT: sets $port
  stop_standin
  rm -f "$work/port"
  "$standin" --certificate "$work/certs/server.pem" --key "$work/certs/server.key" \
    --client-ca "$work/certs/ca.pem" --port-file "$work/port" --log "$work/accepted.log" \
    --script "$1" --schemas "$schemas/verifactu" --wait 0 2>>"$work/standin.err" &
  standin_pid=$!
  for _ in $(seq 1 200); do [ -s "$work/port" ] && break; sleep 0.05; done
  [ -s "$work/port" ] || fail "the stand-in did not start: $(cat "$work/standin.err")"
  port=$(cat "$work/port")
}

run() {  # MONTH: TORVANE1 for the month, sets $code
  rm -rf "$dir/session"
  cp -r "$dir/tmp" "$dir/session"
  sed "1s|.*|01/$1/2025\r|;6s|.*|25$1\r|" "$work/pent.tmp" >"$dir/session/pent.tmp"
  code=0
  ( cd "$dir" && env -u TERM KAVCERTPASS="$password" KAVROOT="$dir/root/" KAVEXE="$dir/bin/" \
      KAVTMP="$dir/session" "$program" </dev/null >"$dir/stdout" 2>"$dir/stderr" ) || code=$?
}
send() {  # [ARGUMENTS]: kavsend on the installation, sets $code
  code=0
  env -u TERM KAVCERTPASS="$password" KAVTMP="$dir/session" "$kavsend" "$@" "$dir/root/" \
    </dev/null >"$work/send.out" 2>"$work/send.err" || code=$?
}
settings() {
  perl -0777 -i -pe 's/\r\n\[Facturae\]\r\n.*//s' "$dir/root/Pexa.ini"
  printf '\r\n[Facturae]\r\n' >>"$dir/root/Pexa.ini"
  for line in "$@"; do printf '%s\r\n' "$line" >>"$dir/root/Pexa.ini"; done
}
advance_counters() {
  "$kavdata" dump --show-owner "$dir/root" >"$work/tables.json"
  python3 "$source/tests/e2e/advance_counters.py" "$work/tables.json" \
    "$dir/session/TORVANE1.LOG" >"$work/advanced.json"
  "$kavdata" build "$work/advanced.json" "$dir/root" >/dev/null || fail "counters not advanced"
}

# Every owner in scope: each individual (a tax number that is not an
# entity's) is named.
settings "Versio=3.2.2"
run 01
individuals=$(grep -a '^INVOICE' "$dir/session/TORVANE1.LOG" | cut -f3 | sed 's/^ES//' |
  grep -v '^[ABCDEFGHJNPQRSUVW]' | sort -u | tr '\n' ' ' || true)
rm -rf "$dir/root/DOCUMENT"
sending() {  # [MORE SETTINGS]: the settings that send to the stand-in's $port
  settings "Versio=3.2.2" "" "[Verifactu]" "Mode=VERIFACTU" "Entorn=PROVES" \
    "PersonesFisiques=$individuals" "Certificat=Remitent.p12" \
    "Adreca=https://127.0.0.1:$port/wlpl/TIKE-CONT/ws/SistemaFacturacion/VerifactuSOAP" \
    "CAServidor=Arrels.pem" "$@"
}

# 1. Month 1, sent through the faults.
start_standin "$work/faults.txt"
sending
run 01
[ "$code" = 0 ] || fail "month 1 ended with $code: $(cat "$dir/stderr")"
send --no-wait
[ "$code" = 2 ] || fail "the first kavsend, through faults, ended with $code: $(cat "$work/send.err")"
[ ! -s "$work/send.err" ] || fail "kavsend wrote on stderr: $(cat "$work/send.err")"
for keyword in NOT-ANSWERED ISSUER-STOPPED REQUEST TO-CORRECT END; do
  grep -aq "^$keyword	" "$dir/session/KAVSEND.LOG" || fail "no $keyword line in KAVSEND.LOG"
done
grep -aq '^ISSUER-STOPPED	.*	4112	' "$dir/session/KAVSEND.LOG" || fail "the 4112 fault not reported"
# A kavsend killed while the stand-in holds an answer back: the records are
# recorded, the answer never kept.
start_standin "$work/slow.txt"
sending
env -u TERM KAVCERTPASS="$password" KAVTMP="$dir/session" "$kavsend" --no-wait "$dir/root/" \
  </dev/null >/dev/null 2>&1 &
victim=$!
sleep 2
kill -9 "$victim" 2>/dev/null || fail "kavsend ended before it could be killed"
wait "$victim" 2>/dev/null || true
start_standin "$work/accept.txt"
sending
for attempt in 1 2 3 4 5 6; do
  send --no-wait
  [ "$code" = 0 ] && break
done
[ "$code" = 0 ] || fail "month 1 still not sent after six more kavsends: $(tail -3 "$dir/session/KAVSEND.LOG")"
echo "month 1: sent through faults and a kill in $((attempt + 2)) kavsends"

# 2. Month 2: the run starts kavsend itself.
advance_counters
sending "Enviament=AUTOMATIC"
cp "$kavsend" "$dir/bin/kavsend"
rm -f "$dir/session/KAVSEND.LOG"
run 02
[ "$code" = 0 ] || fail "month 2 ended with $code: $(cat "$dir/stderr")"
for _ in $(seq 1 600); do
  grep -aq '^END	' "$dir/session/KAVSEND.LOG" 2>/dev/null && break
  sleep 0.1
done
grep -aq '^END	' "$dir/session/KAVSEND.LOG" 2>/dev/null || fail "the run did not start kavsend"
# Nothing left (the kavsend the run started may have met no fault).
send --no-wait
[ "$code" = 0 ] || fail "month 2 not all sent: $(tail -3 "$dir/session/KAVSEND.LOG")"
echo "month 2: sent by the kavsend the run started"

# An invoice of month 1 annulled: its annulment chained, sent and accepted.
IFS=$'\t' read -r issuer number date < <(awk -F'\t' -v OFS='\t' '$1 == "A" { print $3, $4, $5; exit }' \
  "$(ls "$dir"/root/VERIFACTU/*/CADENA.TXT | head -1)")
before=$(ls "$dir/root/VERIFACTU/$issuer"/R*.XML | wc -l)
"$kavdata" verifactu annul "$dir/root" --issuer "$issuer" --number "$number" --date "$date" \
  >"$work/annul.out" 2>"$work/annul.err" || fail "annul: $(cat "$work/annul.err")"
[ "$(ls "$dir/root/VERIFACTU/$issuer"/R*.XML | wc -l)" = $((before + 1)) ] ||
  fail "the annulment is in no new request file: $(cat "$work/annul.out")"
grep -q '<sf:RegistroAnulacion>' "$(ls "$dir/root/VERIFACTU/$issuer"/R*.XML | tail -1)" ||
  fail "the new request file holds no RegistroAnulacion"
code=0
"$kavdata" verifactu annul "$dir/root" --issuer "$issuer" --number "$number" --date "$date" \
  >/dev/null 2>"$work/annul.err" || code=$?
[ "$code" = 1 ] && grep -q 'annulled already' "$work/annul.err" ||
  fail "a second annulment was not refused ($code): $(cat "$work/annul.err")"
send --no-wait
[ "$code" = 0 ] || fail "the annulment not sent: $(tail -3 "$dir/session/KAVSEND.LOG")"
grep -aq "^$issuer	$number	$date	[0-9A-F]*	Correcto	Anulacion	" "$work/accepted.log" ||
  fail "the stand-in did not accept the annulment"
kavview=$build/kavview
if [ -x "$kavview" ]; then
  invoice=$(grep -rlF --include='*.xml' "nif=$issuer&amp;numserie=$(python3 -c \
    'import sys, urllib.parse; print(urllib.parse.quote(sys.argv[1], safe="-_.~"))' "$number")&amp;fecha=$date&amp;" \
    "$dir/root/DOCUMENT" | head -1)
  [ -n "$invoice" ] || fail "no invoice file of $number"
  "$kavview" "$invoice" -o "$work/annulled.html" || fail "kavview could not render $invoice"
  grep -q 'id="annulled"' "$work/annulled.html" || fail "the page of $number is not marked annulled"
  other=$(find "$dir/root/DOCUMENT" -name '*.xml' ! -path "$invoice" -print -quit)
  "$kavview" "$other" -o "$work/other.html"
  if grep -q 'id="annulled"' "$work/other.html"; then
    fail "the page of another invoice is marked annulled"
  fi
fi
echo "annulment: $number of $issuer annulled, sent and accepted, its page marked"

# 3. Exactly once, and the answers kept match.
stop_standin
python3 - "$dir/root/VERIFACTU" "$work/accepted.log" <<'PYTHON' || fail "the stand-in and the stores disagree"
import collections, os, sys
top, log = sys.argv[1], sys.argv[2]
accepted = collections.Counter()
csv_of = {}
for line in open(log, encoding="utf-8"):
    f = line.rstrip("\n").split("\t")
    key = (f[0], f[1], f[2], f[5] == "Anulacion")
    accepted[key] += 1
    csv_of[key] = f[9]
twice = [k for k, n in accepted.items() if n > 1]
assert not twice, f"accepted twice: {twice[:3]}"
records = 0
for issuer in sorted(os.listdir(top)):
    chain = [l.split("\t") for l in open(os.path.join(top, issuer, "CADENA.TXT"), encoding="utf-8")]
    keys = {int(f[1]): (f[2], f[3], f[4], f[0] == "N") for f in chain if f[0] in ("A", "N")}
    records += len(keys)
    missing = [k for k in keys.values() if k not in accepted]
    assert not missing, f"{issuer}: not accepted: {missing[:3]}"
    answers = [l.rstrip("\n").split("\t") for l in open(os.path.join(top, issuer, "RESPOSTES.TXT"), encoding="utf-8")]
    kept_csvs = {f[6] for f in answers if f[0] == "S" and f[6]}
    resent = {keys[int(f[1])] for f in answers if f[0] == "L" and f[6] == "3000"}
    for key in keys.values():
        assert csv_of[key] in kept_csvs or key in resent, f"{issuer}: the CSV of {key} not kept"
extra = [k for k in accepted if k[0] not in os.listdir(top)]
assert not extra, f"accepted for no store: {extra[:3]}"
assert records == len(accepted), f"{records} records, {len(accepted)} accepted"
print(f"exactly once: {records} records accepted once each, {sum(1 for _ in open(log))} log lines")
PYTHON
send --status
[ "$code" = 0 ] || fail "kavsend --status ended with $code"
grep -q ' [1-9][0-9]* not sent' "$work/send.out" && fail "--status shows records not sent: $(grep ' not sent' "$work/send.out" | head -2)"
grep -q 'to correct: .* 2005 ' "$work/send.out" || fail "--status lists no record to correct"
"$kavdata" verifactu check "$dir/root" >"$work/check.txt" || fail "kavdata verifactu check: $(grep -v answered "$work/check.txt" | head -3)"
grep -q 'requests answered' "$work/check.txt" || fail "kavdata verifactu check read no answers"
send
[ "$code" = 0 ] || fail "a kavsend with nothing to send ended with $code"
echo "status and check: nothing unsent, the answers whole"

# 4. A certificate the stand-in does not accept.
start_standin "$work/accept.txt"
cp "$work/certs/other-client.p12" "$dir/root/Remitent.p12"
advance_counters
sending
run 03
send
[ "$code" = 3 ] || fail "a refused certificate ended with $code, not 3"
[ "$(wc -l <"$work/send.err")" = 1 ] && grep -q "Remitent.p12" "$work/send.err" ||
  fail "a refused certificate: not one line naming it: $(cat "$work/send.err")"
echo "refused certificate: exit 3, $(cat "$work/send.err")"
