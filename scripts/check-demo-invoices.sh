#!/usr/bin/env bash
# The demo's check step: every invoice under OUT/root/DOCUMENT/VER is
# well-formed; signed ones (SIGNED=1) are also checked against the Facturae
# 3.2.2 schema, when TORVANE_SCHEMA_DIR (default ../shared/schemas) has it,
# and verified with xmlsec1 against the demo authority OUT/cert/ca.pem. The
# summary names only the checks that were made. Exit code 0 when every
# invoice passed them and there was at least one.
#   check-demo-invoices.sh OUT SIGNED
set -euo pipefail
out=$1 signed=$2
invoices=$(find "$out/root/DOCUMENT/VER" -name '*.xml' 2>/dev/null | sort)
count=$(echo "$invoices" | grep -c . || true)
bad=0
for invoice in $invoices; do
  xmllint --noout "$invoice" || bad=$((bad + 1))
done
checks="well-formed"
if [ "$signed" = 1 ]; then
  schema=${TORVANE_SCHEMA_DIR:-../shared/schemas}/Facturaev3_2_2.xsd
  for invoice in $invoices; do
    if [ -f "$schema" ]; then
      xmllint --noout --schema "$schema" "$invoice" 2>/dev/null || bad=$((bad + 1))
    fi
    xmlsec1 --verify --trusted-pem "$out/cert/ca.pem" \
      --id-attr:Id "http://uri.etsi.org/01903/v1.3.2#:SignedProperties" "$invoice" \
      >/dev/null 2>&1 || bad=$((bad + 1))
  done
  if [ -f "$schema" ]; then
    checks="$checks, valid and verified"
    echo "Signed Facturae 3.2.2: every invoice checked against the 3.2.2 schema and xmlsec1" \
      "with the demo authority $out/cert/ca.pem"
  else
    checks="$checks and verified; not checked against the schema (schemas missing)"
    echo "Signed Facturae 3.2.2: every invoice checked with xmlsec1 with the demo authority" \
      "$out/cert/ca.pem; not checked against the schema (schemas missing: no $schema)"
  fi
fi
echo
echo "Invoices written: $count ($checks: $((count - bad)))  under $out/root/DOCUMENT/VER/"
[ "$bad" -eq 0 ] && [ "$count" -gt 0 ]
