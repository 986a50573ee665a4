#!/usr/bin/env bash
# The signed demo's check step (scripts/check-demo-invoices.sh) claims only
# the checks it made: without the 3.2.2 schema it says the invoices were not
# checked against it, never that they are valid; with the schema (when
# TORVANE_SCHEMA_DIR has it) it says valid and verified.
#   demo_check_test.sh TORVANE1 KAVDATA SOURCE_DIR WORK_DIR
set -euo pipefail
program=$1 kavdata=$2 source=$3 work=$4
demo=$source/examples/demo
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v xmlsec1 >/dev/null || { echo "demo check: SKIPPED, xmlsec1 is not installed"; exit 0; }

rm -rf "$work"
mkdir -p "$work/out" "$work/no-schemas"
out=$work/out
cp -r "$demo/root" "$demo/tmp" "$demo/bin" "$out/"
"$kavdata" build "$demo/description.json" "$out/root" >/dev/null
export KAVCERTPASS=demo-$$
bash "$source/tests/e2e/make_signing_certificate.sh" "$out/cert" "$KAVCERTPASS" >/dev/null
cp "$out/cert/signer.p12" "$out/root/Demo.p12"
printf '\r\n[Facturae]\r\nVersio=3.2.2\r\nCertificat=Demo.p12\r\n' >>"$out/root/Pexa.ini"
( cd "$out" && env -u TERM KAVROOT="$out/root/" KAVEXE="$out/bin/" KAVTMP="$out/tmp" \
    "$program" </dev/null ) || fail "TORVANE1 ended with $?"

summary=$(cd "$source" && TORVANE_SCHEMA_DIR=$work/no-schemas bash scripts/check-demo-invoices.sh "$out" 1) ||
  fail "the check step failed without schemas: $summary"
grep -q 'not checked against the schema (schemas missing)' <<<"$summary" ||
  fail "no word of the missing schema: $summary"
! grep -q 'valid' <<<"$summary" || fail "says valid without a schema: $summary"
echo "without schemas: $(grep '^Invoices written' <<<"$summary")"

if [ -f "${TORVANE_SCHEMA_DIR:-}/Facturaev3_2_2.xsd" ]; then
  summary=$(cd "$source" && bash scripts/check-demo-invoices.sh "$out" 1) ||
    fail "the check step failed with schemas: $summary"
  grep -q 'valid and verified' <<<"$summary" || fail "with schemas: $summary"
  echo "with schemas: $(grep '^Invoices written' <<<"$summary")"
else
  echo "with schemas: SKIPPED, no Facturaev3_2_2.xsd in TORVANE_SCHEMA_DIR (${TORVANE_SCHEMA_DIR:-not set})"
fi
echo "demo check: all checks passed"
