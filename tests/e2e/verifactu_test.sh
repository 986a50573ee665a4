#!/usr/bin/env bash
# VERI*FACTU billing records end to end, on a generated installation whose
# entities and three named individuals are in scope (Facturae 3.2.2, signed
# with a throw-away certificate so that a run lasts long enough to be killed):
#  1. two monthly runs (the owners' counters advanced between months, as the
#     suite does): every request file passes SuministroLR.xsd (when
#     TORVANE_SCHEMA_DIR has the agency's schemas), every chain verifies from
#     the request files alone (check_billing_records.py) and from the stores
#     (kavdata verifactu check), every invoice in scope carries the check
#     address of its record and passes the 3.2.2 schema;
#  2. a rerun of the second month adds no record and no request file;
#  3. a rerun with a changed VAT rate gives VERIFACTU-CONFLICT and exit 2,
#     and leaves the invoices as issued, none listed again;
#  4. a third month with the owners' counters not advanced gives
#     VERIFACTU-NUMBER-USED and exit 2, and records nothing;
#  5. kill -9 in the middle of a third month, then a rerun: the chains still
#     verify and no invoice has two records;
#  6. records asked for with Facturae 3.0, an unknown Mode or Entorn: exit 3.
#   [TORVANE_SCHEMA_DIR=FOLDER] verifactu_test.sh TORVANE1 KAVDATA SOURCE_DIR WORK_DIR
set -euo pipefail
program=$1 kavdata=$2 source=$3 work=$4
password=prova-$$
fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work"
bash "$source/tests/e2e/make_signing_certificate.sh" "$work/ca" "$password"
dir=$work/installation
"$kavdata" generate --units 3000 --seed 12 "$dir" >/dev/null
mkdir -p "$dir/bin"
cp "$source"/examples/demo/bin/* "$dir/bin/"
cp "$work/ca/signer.p12" "$dir/root/Signant.p12"
cp "$dir/tmp/pent.tmp" "$work/pent.tmp"

# Runs TORVANE1 for the month MM of 2025 with a fresh copy of the session;
# sets $code. The invoices of every run stay in root/DOCUMENT.
run() {
  local month=$1
  rm -rf "$dir/session"
  cp -r "$dir/tmp" "$dir/session"
  sed "1s|.*|01/$month/2025\r|;6s|.*|25$month\r|" "$work/pent.tmp" >"$dir/session/pent.tmp"
  code=0
  ( cd "$dir" && env -u TERM KAVCERTPASS="$password" KAVROOT="$dir/root/" KAVEXE="$dir/bin/" \
      KAVTMP="$dir/session" "$program" </dev/null >"$dir/stdout" 2>"$dir/stderr" ) || code=$?
}
# Replaces the sections [Facturae] and [Verifactu] of Pexa.ini.
settings() {
  perl -0777 -i -pe 's/\r\n\[Facturae\]\r\n.*//s' "$dir/root/Pexa.ini"
  printf '\r\n[Facturae]\r\n' >>"$dir/root/Pexa.ini"
  for line in "$@"; do printf '%s\r\n' "$line" >>"$dir/root/Pexa.ini"; done
}
# Advances the owners' invoice counters past the invoices of the run report
# REPORT (the last run's when not given), as the suite does between months.
advance_counters() {
  "$kavdata" dump --show-owner "$dir/root" >"$work/tables.json"
  python3 "$source/tests/e2e/advance_counters.py" "$work/tables.json" \
    "${1:-$dir/session/TORVANE1.LOG}" >"$work/advanced.json"
  "$kavdata" build "$work/advanced.json" "$dir/root" >/dev/null || fail "counters not advanced"
}
requests() { find "$dir/root/VERIFACTU" -name 'R*.XML' | sort; }
stored_records() { cat "$dir"/root/VERIFACTU/*/CADENA.TXT | grep -c '^A' || true; }

# The individuals in scope: three owners whose tax numbers start with a digit.
settings "Versio=3.2.2"
run 01
[ "$code" = 0 ] || fail "the run without records ended with $code"
individuals=$(grep -a '^INVOICE' "$dir/session/TORVANE1.LOG" | cut -f3 | sed 's/^ES//' |
  grep '^[0-9]' | sort -u | head -3 | tr '\n' ' ')
[ -n "$individuals" ] || fail "no individual owner in the generated installation"
rm -rf "$dir/root/DOCUMENT"
records_on=("Versio=3.2.2" "Certificat=Signant.p12" "" "[Verifactu]" "Mode=VERIFACTU"
            "Entorn=PROVES" "PersonesFisiques=$individuals")
settings "${records_on[@]}"

schemas=${TORVANE_SCHEMA_DIR:-}
check_everything() {
  local label=$1 invoices
  if [ -n "$schemas" ] && [ -f "$schemas/verifactu/SuministroLR.xsd" ]; then
    requests | XML_CATALOG_FILES="$schemas/verifactu/catalog.xml" xargs xmllint --nonet \
      --noout --schema "$schemas/verifactu/SuministroLR.xsd" 2>&1 | grep -v ' validates$' &&
      fail "$label: request files do not pass SuministroLR.xsd"
    echo "schema: $(requests | wc -l) request files pass SuministroLR.xsd ($label)"
  else
    echo "schema: SKIPPED, no verifactu/SuministroLR.xsd in TORVANE_SCHEMA_DIR (${schemas:-not set})"
  fi
  invoices=$(find "$dir/root/DOCUMENT" -name '*.xml' | sort)
  echo "$invoices" | python3 "$source/tests/e2e/check_billing_records.py" "$dir/root" - ||
    fail "$label: the records do not verify from the request files"
  "$kavdata" verifactu check "$dir/root" >"$work/check.txt" ||
    fail "$label: kavdata verifactu check: $(grep -v records "$work/check.txt" | head -3)"
}

# 1. Two monthly runs.
run 01
[ "$code" = 0 ] || fail "month 1 ended with $code: $(cat "$dir/stderr")"
check_everything "month 1"
first_month=$(stored_records)
advance_counters
run 02
[ "$code" = 0 ] || fail "month 2 ended with $code: $(cat "$dir/stderr")"
check_everything "months 1 and 2"
two_months=$(stored_records)
[ "$two_months" -gt "$first_month" ] || fail "month 2 added no record"
in_scope=$(grep -c . <<<"$(grep -a '^INVOICE' "$dir/session/TORVANE1.LOG" | cut -f3 | sed 's/^ES//' |
  grep -E "^[ABCDEFGHJNPQRSUVW]|^(${individuals// /|}x)$")") || true
reported=$(grep -a '^VERIFACTU	' "$dir/session/TORVANE1.LOG" | cut -f4 | awk '{ n += $1 } END { print n + 0 }')
[ "$reported" = "$((two_months - first_month))" ] ||
  fail "month 2 reports $reported records in request files, the stores grew by $((two_months - first_month))"
[ "$reported" = "$in_scope" ] || fail "month 2: $in_scope invoices in scope, $reported records"
if [ -n "$schemas" ] && [ -f "$schemas/Facturaev3_2_2.xsd" ]; then
  find "$dir/root/DOCUMENT" -name '*.xml' | xargs -n 400 xmllint --noout \
    --schema "$schemas/Facturaev3_2_2.xsd" 2>&1 | grep -v ' validates$' &&
    fail "invoices with a check address do not pass the 3.2.2 schema"
fi
echo "two months: $first_month then $two_months records, $(requests | wc -l) request files"
# One invoice of the run as a person sees it: kavview's QR code says its address.
kavview=$(dirname "$program")/kavview
invoice=$(grep -alr --include='*.xml' ValidarQR "$dir/root/DOCUMENT" | head -1 || true)
if [ -x "$kavview" ] && [[ "$("$kavview" --version)" == *"QR codes: libqrencode"* ]] &&
   command -v rsvg-convert >/dev/null && command -v zbarimg >/dev/null; then
  "$kavview" "$invoice" -o "$work/page.html" || fail "kavview cannot show $invoice"
  printf '%b' "$(sed -n 's/.*<img class="qr-image" src="data:image\/svg+xml,\([^"]*\)".*/\1/p' \
    "$work/page.html" | sed 's/%/\\x/g')" >"$work/qr.svg"
  rsvg-convert --width 424 --height 424 "$work/qr.svg" -o "$work/qr.png" || fail "no QR picture"
  address=$(sed -n 's:.*<LegalReference>\(https[^<]*\)</LegalReference>.*:\1:p' "$invoice" |
    sed 's/&amp;/\&/g')
  [ "$(zbarimg --quiet --raw "$work/qr.png" 2>/dev/null)" = "$address" ] || fail "the QR code of $invoice"
  echo "QR: the page of $(basename "$invoice") shows the check address $address"
else
  echo "QR: SKIPPED, no kavview with libqrencode, rsvg-convert or zbarimg"
fi

# 2. A rerun of month 2 adds nothing.
before=$(requests | xargs md5sum)
run 02
[ "$code" = 0 ] || fail "the rerun of month 2 ended with $code: $(cat "$dir/stderr")"
[ "$(stored_records)" = "$two_months" ] || fail "the rerun added records"
[ "$(requests | xargs md5sum)" = "$before" ] || fail "the rerun changed the request files"
grep -aq '^VERIFACTU' "$dir/session/TORVANE1.LOG" && fail "the rerun reports records"
echo "rerun: no record added"

# 3. A changed amount on rerun.
cp "$dir/root/Pexa.ini" "$work/Pexa.ini"
perl -i -pe 's/^Locals=21\r$/Locals=17\r/' "$dir/root/Pexa.ini"
grep -aq '^Locals=17' "$dir/root/Pexa.ini" || fail "no premises VAT rate of 21 in Pexa.ini to change"
issued=$(find "$dir/root/DOCUMENT" -type f | sort | xargs md5sum)
run 02
[ "$code" = 2 ] || fail "a changed amount ended with $code, not 2"
grep -aq '^VERIFACTU-CONFLICT' "$dir/session/TORVANE1.LOG" || fail "no VERIFACTU-CONFLICT line"
[ "$(stored_records)" = "$two_months" ] || fail "a conflict made a record"
conflicts=$(grep -ac '^VERIFACTU-CONFLICT' "$dir/session/TORVANE1.LOG")
# An invoice recorded is never rewritten with other figures, nor published
# again (the invoices of owners out of scope are, as before).
grep -a '^VERIFACTU-CONFLICT' "$dir/session/TORVANE1.LOG" | cut -f2 |
  while IFS= read -r conflicting; do
    if grep -aqF "$conflicting" "$dir/session/TAR.LST" 2>/dev/null; then
      fail "a conflicting invoice was listed for publishing: $conflicting"
    fi
    file=$(printf '%s' "$conflicting" | tr '\\' '/')
    grep -qF "$(md5sum "$file")" <<<"$issued" || fail "a conflict rewrote the issued $file"
  done
# The month run again as recorded puts the invoices back as their records say.
cp "$work/Pexa.ini" "$dir/root/Pexa.ini"
run 02
[ "$code" = 0 ] || fail "month 2 as recorded ended with $code"
check_everything "after the conflict"
echo "conflict: $conflicts invoices reported, exit 2"

# 4. Month 3 with the counters left as they were: the numbers recorded under
# month 2's date are neither written nor recorded again (tried on a copy).
cp "$dir/session/TORVANE1.LOG" "$work/month2.log"
cp -a "$dir/root" "$work/root-month2"
run 03
[ "$code" = 2 ] || fail "month 3 with month 2's counters ended with $code, not 2"
grep -aq '^VERIFACTU-NUMBER-USED	.*	01-03-2025	01-02-2025' "$dir/session/TORVANE1.LOG" ||
  fail "no VERIFACTU-NUMBER-USED line naming both dates"
for store in "$dir"/root/VERIFACTU/*/CADENA.TXT; do
  reused=$(grep -a '^A' "$store" | cut -f4 | sort | uniq -d | head -3)
  [ -z "$reused" ] || fail "$store records the numbers $reused twice"
done
echo "numbers used again: $(grep -ac '^VERIFACTU-NUMBER-USED' "$dir/session/TORVANE1.LOG") invoices withheld, exit 2"
rm -rf "$dir/root"
mv "$work/root-month2" "$dir/root"
advance_counters "$work/month2.log"

# 5. kill -9 in the middle of month 3, then a rerun.
rm -rf "$dir/session"
cp -r "$dir/tmp" "$dir/session"
sed "1s|.*|01/03/2025\r|;6s|.*|2503\r|" "$work/pent.tmp" >"$dir/session/pent.tmp"
( cd "$dir" && exec env -u TERM KAVCERTPASS="$password" KAVROOT="$dir/root/" \
    KAVEXE="$dir/bin/" KAVTMP="$dir/session" "$program" </dev/null >/dev/null 2>&1 ) &
victim=$!
# Killed in the middle of the walk (the stores are written out at its end;
# the kill points of the write-out are the unit tests' table).
for _ in $(seq 1 1000); do
  invoiced=$(grep -ac '^INVOICE' "$dir/session/TORVANE1.LOG" 2>/dev/null || true)
  [ "${invoiced:-0}" -ge 300 ] && break
  sleep 0.01
done
kill -9 "$victim" 2>/dev/null || fail "the run of month 3 ended before it could be killed"
wait "$victim" 2>/dev/null || true
killed_at=$(stored_records)
run 03
[ "$code" = 0 ] || [ "$code" = 2 ] || fail "the rerun after kill -9 ended with $code"
grep -a '^VERIFACTU-BROKEN\|^VERIFACTU-NOT' "$dir/session/TORVANE1.LOG" &&
  fail "the rerun after kill -9 found a broken chain"
check_everything "after kill -9"
echo "kill -9: $killed_at records stored when killed, $(stored_records) after the rerun"

# 6. Settings the run cannot follow.
for bad in "Versio=3.0|Mode=VERIFACTU" "Versio=3.2.2|Mode=VERIFACTUX" \
           "Versio=3.2.2|Mode=VERIFACTU|Entorn=REAL"; do
  IFS='|' read -r version mode environment <<<"$bad"
  settings "$version" "" "[Verifactu]" "$mode" ${environment:+"$environment"}
  rm -rf "$dir/root/DOCUMENT"
  run 04
  [ "$code" = 3 ] || fail "$bad ended with $code, not 3"
  grep -aq '^NOT-STARTED	Verifactu' "$dir/session/TORVANE1.LOG" || fail "$bad: no NOT-STARTED line"
  [ ! -e "$dir/root/DOCUMENT" ] || fail "$bad: invoices were written"
done
echo "settings: records with 3.0, an unknown Mode and an unknown Entorn end with exit code 3"
echo "verifactu end to end: passed"
