#!/usr/bin/env bash
# kavview over the demo invoices (Facturae 3.0, code page 850) and a 3.2.2
# invoice in UTF-8: each page holds the invoice's number, tenant and total as
# the XML has them, the account only by its last four digits, labels in the
# invoice's language, amounts written the Spanish way (1.311,90 €) and no
# withholding of nothing, and nothing that runs or loads; a tree gets its
# index, in the invoices' language, by owner with totals, and shows its
# progress on a terminal only;
# bad invoices and bad command lines are refused with the file named. A 3.2.2
# invoice carrying the tax agency's check address gets its QR code at the top,
# which decodes back to the exact address (rsvg-convert and zbarimg; that part
# says SKIPPED without them, or when kavview was built without libqrencode).
# An invoice whose annulment its chain store holds is marked annulled.
#   kavview_test.sh TORVANE1 KAVDATA SOURCE_DIR WORK_DIR
set -euo pipefail
kavdata=$2 source=$3 work=$4
kavview=$(dirname "$kavdata")/kavview
invoices=$source/tests/e2e/demo_expected/DOCUMENT
fixture=$source/tests/e2e/invoices/factura_3_2_2.xml
verifactu=$source/tests/e2e/invoices/factura_3_2_2_verifactu.xml
fail() { echo "FAIL: $*" >&2; exit 1; }
[ -x "$kavview" ] || { echo "kavview: SKIPPED, not built (libxslt missing when configured)"; exit 0; }

rm -rf "$work"
mkdir -p "$work"

# The text of an element of the invoice, as UTF-8.
value() { iconv -f "$(sed -n '1s/.*encoding="\([^"]*\)".*/\1/p' "$2")" -t UTF-8 "$2" |
            sed -n "s:.*<$1>\\(.*\\)</$1>.*:\\1:p" | head -n 1; }

# An amount as Spanish readers write it: 1311.90 gives 1.311,90.
spanish() { python3 -c 'import sys; print(f"{float(sys.argv[1]):,.2f}".translate(str.maketrans(",.", ".,")))' "$1"; }

check_page() { # INVOICE PAGE
  local invoice=$1 page=$2 text iban
  text=$(sed 's/<[^>]*>/ /g' "$page" | tr -s ' \n' ' ')
  for element in InvoiceNumber TaxIdentificationNumber CorporateName; do
    grep -qF -- "$(value $element "$invoice")" <<<"$text" || fail "$page lacks $element $(value $element "$invoice")"
  done
  grep -qF -- "$(spanish "$(value InvoiceTotal "$invoice")") €" <<<"$text" ||
    fail "$page lacks the total $(spanish "$(value InvoiceTotal "$invoice")") €"
  ! grep -qE '[0-9]\.[0-9]{2} €' <<<"$text" || fail "$page has an amount not written the Spanish way"
  if [ "$(value TotalTaxesWithheld "$invoice")" = 0.00 ]; then
    ! grep -qF -- '−0,00' <<<"$text" || fail "$page shows a withholding of nothing"
  fi
  for name in $(iconv -f "$(sed -n '1s/.*encoding="\([^"]*\)".*/\1/p' "$invoice")" -t UTF-8 "$invoice" |
                sed -n '/<BuyerParty>/,/<\/BuyerParty>/s:.*<\(Name\|FirstSurname\|CorporateName\)>\(.*\)</.*:\2:p'); do
    grep -qF -- "$name" <<<"$text" || fail "$page lacks the tenant's $name"
  done
  iban=$(value IBAN "$invoice")
  if [ -n "$iban" ]; then
    grep -qF "${iban: -4}" <<<"$text" || fail "$page lacks the account's last digits"
    ! grep -qF "${iban:0:10}" "$page" || fail "$page shows the account $iban"
  fi
  # The QR code is the one image allowed, an SVG inside the page; without it
  # the check address is shown as text.
  loads=$(sed -E -e 's#<img class="qr-image" src="data:image/svg\+xml,[A-Za-z0-9%._~-]*" alt="QR tributario">#QR#' \
                 -e 's#<div class="qr-address">https://[^<"]*</div>#QR#' "$page")
  ! grep -qiE '<script|<link|<img|<iframe|src=|url\(|https?://' <<<"$loads" || fail "$page runs or loads something"
  grep -qi 'charset=UTF-8' "$page" || fail "$page does not say UTF-8"
}

count=0
for invoice in $(find "$invoices" -name '*.xml' | sort) "$verifactu" "$fixture"; do
  "$kavview" "$invoice" -o "$work/page.html" || fail "kavview $invoice: exit $?"
  check_page "$invoice" "$work/page.html"
  if [ "$invoice" != "$verifactu" ]; then
    ! grep -qE 'QR tributario|VERI\*FACTU|class="qr' "$work/page.html" || fail "$invoice has a QR code"
  fi
  count=$((count + 1))
done
grep -q 'Conta de cargo' "$work/page.html" || fail "the 3.2.2 invoice (gl) has no Galician labels"
# Standard output gives the same page.
"$kavview" "$fixture" | cmp -s - "$work/page.html" || fail "stdout differs from -o"

# An invoice whose annulment its issuer's chain store holds (found from its
# place, ROOT/DOCUMENT/VER/<estate>/<unit>/) is marked annulled, in its
# language; the same invoice elsewhere, or without the store, is not.
annul=$work/annul
mkdir -p "$annul/DOCUMENT/VER/0001/0001" "$annul/VERIFACTU/43219876K"
python3 - "$annul/VERIFACTU/43219876K/CADENA.TXT" <<'PYTHON'
import hashlib, sys
sha = lambda text: hashlib.sha256(text.encode()).hexdigest().upper()
issuer, number, date, at = "43219876K", "00000005", "01-07-2026", "2026-07-02T10:00:00+02:00"
huella = sha(f"IDEmisorFacturaAnulada={issuer}&NumSerieFacturaAnulada={number}"
             f"&FechaExpedicionFacturaAnulada={date}&Huella=&FechaHoraHusoGenRegistro={at}")
xml = f"<sf:PrimerRegistro>S</sf:PrimerRegistro><sf:Huella>{huella}</sf:Huella></sf:RegistroAnulacion>"
line = "\t".join(["N", "1", issuer, number, date, "", at, huella, xml])
open(sys.argv[1], "w").write(line + "\t" + sha(line)[:16] + "\n")
PYTHON
while read -r code label; do
  sed "s|<LanguageName>gl<|<LanguageName>$code<|" "$verifactu" >"$annul/DOCUMENT/VER/0001/0001/A.xml"
  "$kavview" "$annul/DOCUMENT/VER/0001/0001/A.xml" -o "$work/annulled.html" || fail "annulled $code: exit $?"
  grep -q "id=\"annulled\"[^>]*>$label" "$work/annulled.html" || fail "annulled $code: no '$label'"
done <<'TABLE'
ca Factura anul·lada
es Factura anulada
gl Factura anulada
oc Factura anullada
TABLE
cp "$annul/DOCUMENT/VER/0001/0001/A.xml" "$work/elsewhere.xml"
"$kavview" "$work/elsewhere.xml" -o "$work/annulled.html" || fail "elsewhere: exit $?"
if grep -q 'id="annulled"' "$work/annulled.html"; then fail "an invoice outside ROOT/DOCUMENT/VER marked annulled"; fi
rm "$annul/VERIFACTU/43219876K/CADENA.TXT"
"$kavview" "$annul/DOCUMENT/VER/0001/0001/A.xml" -o "$work/annulled.html" || fail "no store: exit $?"
if grep -q 'id="annulled"' "$work/annulled.html"; then fail "an invoice without its store's annulment marked annulled"; fi

# Labels by LanguageName, both versions' codes; Catalan when unknown.
one=$(find "$invoices" -name '*.xml' | sort | head -n 1)
while read -r code label; do
  sed "s|<LanguageName>SPA<|<LanguageName>$code<|" "$one" >"$work/lang.xml"
  "$kavview" "$work/lang.xml" --output="$work/lang.html" || fail "language $code: exit $?"
  grep -q "<td class=\"label\">$label</td>" "$work/lang.html" || fail "language $code: no '$label'"
done <<'TABLE'
CAT Forma de pagament
SPA Forma de pago
GLG Forma de pagamento
OCI Mòde de pagament
ca Forma de pagament
es Forma de pago
gl Forma de pagamento
XYZ Forma de pagament
TABLE

# The check address as a QR code. Each case is the invoice's LegalLiterals
# (the fixture's replaced), the address the QR code must carry ("-": no QR
# code) and the notes the page lists ("-": none; "|" between notes).
qr_image() { # PAGE: the SVG of the page's QR code, or nothing
  printf '%b' "$(sed -n 's/.*<img class="qr-image" src="data:image\/svg+xml,\([^"]*\)".*/\1/p' "$1" |
                 sed 's/%/\\x/g')"
}
if [[ "$("$kavview" --version)" == *"QR codes: libqrencode"* ]]; then
  draws_qr=yes
else
  draws_qr=no
  echo "kavview: QR codes SKIPPED, kavview was built without libqrencode (Debian: libqrencode-dev); checking that the address is shown as text"
fi
decodes_qr=$draws_qr
for tool in rsvg-convert zbarimg; do
  if ! command -v $tool >/dev/null; then
    decodes_qr=no
    echo "kavview: decoding the QR code SKIPPED, no $tool (Debian: librsvg2-bin, zbar-tools; scripts/setup.sh installs them)"
  fi
done
test_address='https://prewww2.aeat.es/wlpl/TIKE-CONT/ValidarQR?nif=43219876K&amp;numserie=00000005&amp;fecha=01-07-2026&amp;importe=657.14'
production_address='https://www2.agenciatributaria.gob.es/wlpl/TIKE-CONT/ValidarQR?nif=43219876K&amp;numserie=A%2612&amp;fecha=01-07-2026&amp;importe=657.14'
exempt='Operación exenta por aplicación del artículo 20.Uno.23 de la Ley 37/1992'
qr_case=0
while IFS='#' read -r literals address notes; do
  qr_case=$((qr_case + 1))
  literals=${literals//TEST/"$test_address"} literals=${literals//PRODUCTION/"$production_address"}
  literals=${literals//EXEMPT/"$exempt"}
  address=${address//TEST/"$test_address"} address=${address//PRODUCTION/"$production_address"}
  notes=${notes//EXEMPT/"$exempt"} notes=${notes//TEST/"$test_address"}
  invoice=$work/qr$qr_case.xml page=$work/qr$qr_case.html
  awk -v literals="$literals" '/<LegalLiterals>/ { skip = 1; printf "%s\n", literals }
                               !skip { print } /<\/LegalLiterals>/ { skip = 0 }' "$verifactu" >"$invoice"
  if command -v xmllint >/dev/null && [ -f "${TORVANE_SCHEMA_DIR:-}/Facturaev3_2_2.xsd" ]; then
    xmllint --noout --schema "$TORVANE_SCHEMA_DIR/Facturaev3_2_2.xsd" "$invoice" 2>"$work/err" ||
      fail "QR case $qr_case: the invoice is not valid: $(cat "$work/err")"
  fi
  "$kavview" "$invoice" -o "$page" || fail "QR case $qr_case: kavview exit $?"
  # The notes, one per line, as the page lists them.
  listed=$(sed -n 's:.*<div class="note">\(.*\)</div>.*:\1:p' "$page" | paste -sd '|')
  [ "$listed" = "${notes#-}" ] || fail "QR case $qr_case: notes '$listed', not '${notes#-}'"
  if [ "$address" = - ]; then
    ! grep -qE 'QR tributario|class="qr' "$page" || fail "QR case $qr_case: a QR code without an address"
    continue
  fi
  # "QR tributario:", the picture (or the address), "VERI*FACTU", before
  # anything else of the invoice.
  block=$(sed -n '/<div class="invoice">/,/<h1>/p' "$page" | tr -d '\n')
  if [ $draws_qr = yes ]; then
    shape='<div class="qr" id="qr"><div>QR tributario:</div><img class="qr-image" src="data:image/svg\+xml,[^"]*" alt="QR tributario"><div class="qr-mark">VERI\*FACTU</div></div>'
  else
    shape="<div class=\"qr\" id=\"qr\"><div>QR tributario:</div><div class=\"qr-address\">$(sed 's/[?*.]/\\&/g' <<<"$address")</div><div class=\"qr-mark\">VERI\\*FACTU</div></div>"
  fi
  grep -qE "<div class=\"invoice\"><div class=\"top\">$shape<div><h1>" <<<"$block" ||
    fail "QR case $qr_case: the top of the page is not the QR code with its texts: ${block:0:400}"
  [ $draws_qr = yes ] && [ $decodes_qr = yes ] || continue
  qr_image "$page" >"$work/qr.svg"
  rsvg-convert --width 424 --height 424 "$work/qr.svg" -o "$work/qr.png" ||
    fail "QR case $qr_case: rsvg-convert cannot draw the SVG"
  decoded=$(zbarimg --quiet --raw "$work/qr.png" 2>/dev/null) || fail "QR case $qr_case: zbarimg finds no QR code"
  [ "$decoded" = "${address//&amp;/"&"}" ] || fail "QR case $qr_case: the QR code says '$decoded'"
done <<'TABLE'
<LegalLiterals><LegalReference>TEST</LegalReference><LegalReference>VERI*FACTU</LegalReference></LegalLiterals>#TEST#-
<LegalLiterals><LegalReference>PRODUCTION</LegalReference><LegalReference>VERI*FACTU</LegalReference></LegalLiterals>#PRODUCTION#-
<LegalLiterals><LegalReference>EXEMPT</LegalReference><LegalReference>TEST</LegalReference><LegalReference>VERI*FACTU</LegalReference></LegalLiterals>#TEST#EXEMPT
<LegalLiterals><LegalReference>EXEMPT</LegalReference></LegalLiterals>#-#EXEMPT
<LegalLiterals><LegalReference>http://prewww2.aeat.es/wlpl/TIKE-CONT/ValidarQR?nif=43219876K</LegalReference></LegalLiterals>#-#http://prewww2.aeat.es/wlpl/TIKE-CONT/ValidarQR?nif=43219876K
<LegalLiterals><LegalReference>https://prewww2.aeat.es/wlpl/OTRO?nif=43219876K</LegalReference><LegalReference>VERI*FACTU</LegalReference></LegalLiterals>#-#https://prewww2.aeat.es/wlpl/OTRO?nif=43219876K|VERI*FACTU
TABLE
echo "kavview: $qr_case QR cases checked (QR codes drawn: $draws_qr, decoded: $decodes_qr)"

# Bad invoices: exit 1 and one message naming the file.
printf 'no xml' >"$work/bad-text.xml"
printf '<?xml version="1.0"?><Factura/>' >"$work/bad-root.xml"
sed 's|<SchemaVersion>3.0<|<SchemaVersion>3.2<|' "$one" >"$work/bad-version.xml"
sed 's|<SchemaVersion>3.2.2<|<SchemaVersion>3.0<|' "$fixture" >"$work/bad-mixed.xml"
while read -r file expected; do
  set +e; "$kavview" "$work/$file" -o "$work/bad.html" 2>"$work/err"; code=$?; set -e
  [ $code -eq 1 ] || fail "$file: exit $code, not 1"
  grep -qF "kavview: $work/$file: $expected" "$work/err" || fail "$file: $(cat "$work/err")"
  [ "$(wc -l <"$work/err")" -eq 1 ] || fail "$file: more than one line: $(cat "$work/err")"
done <<'TABLE'
bad-text.xml not XML
bad-root.xml not a Facturae invoice
bad-version.xml unknown Facturae version "3.2"
bad-mixed.xml unknown Facturae version "3.0"
missing.xml cannot read it (No such file or directory)
TABLE
set +e; "$kavview" --stylesheet "$work/none.xsl" "$one" 2>"$work/err"; code=$?; set -e
[ $code -eq 1 ] && grep -qF "$work/none.xsl" "$work/err" || fail "missing stylesheet: exit $code"

# Bad command lines: exit 2 with the usage.
for line in "" "--colour" "-o" "$one $one" "--tree $invoices" "--tree $invoices $work/t -o x" \
            "--output"; do
  set +e; "$kavview" $line >/dev/null 2>"$work/err"; code=$?; set -e
  [ $code -eq 2 ] || fail "kavview $line: exit $code, not 2"
  grep -q '^usage: kavview' "$work/err" || fail "kavview $line: no usage"
done
"$kavview" --help | grep -q -- '--tree DIR OUTDIR' || fail "--help"

# A tree, with one bad invoice among the good ones: the others are written
# and listed, and the exit code tells of the bad one.
cp -r "$invoices" "$work/tree"
cp "$fixture" "$work/tree/VER/0012/0001/F322.xml"
cp "$verifactu" "$work/tree/VER/0012/0002/F322QR.xml"
cp "$work/bad-root.xml" "$work/tree/VER/0013/BAD.xml"
set +e; "$kavview" --tree "$work/tree" "$work/pages" 2>"$work/err"; code=$?; set -e
[ $code -eq 1 ] || fail "tree with a bad invoice: exit $code"
grep -qF "$work/tree/VER/0013/BAD.xml: not a Facturae invoice" "$work/err" || fail "tree: $(cat "$work/err")"
pages=$(cd "$work/pages" && find . -name '*.html' ! -name index.html | sort)
[ "$(echo "$pages" | wc -l)" -eq "$count" ] || fail "tree: $(echo "$pages" | wc -l) pages, not $count"
for page in $pages; do
  check_page "$work/tree/${page%.html}.xml" "$work/pages/$page"
  grep -qF "href=\"$page\"" "$work/pages/index.html" || fail "index lacks $page"
done
grep -qF '<tr><td>0015</td><td>0002</td><td>LUIS HERNÁNDEZ RUIZ</td><td><a href="./VER/0015/0002/VNA35MS5.html">00000005</a></td><td class="num">657,14 €</td></tr>' \
  "$work/pages/index.html" || fail "index row of 0015/0002"
# Labelled in the invoices' language (the demo's are Spanish), by owner,
# each owner with its total.
grep -q '<html lang="es">' "$work/pages/index.html" && grep -q '<h1>Facturas</h1>' "$work/pages/index.html" ||
  fail "the index is not in Spanish"
owners=$(grep -c '<h2>' "$work/pages/index.html")
[ "$owners" -ge 2 ] && [ "$(grep -c 'class="owner-total"' "$work/pages/index.html")" = "$owners" ] ||
  fail "the index lists $owners owners, not each with its total"
# On a terminal (script gives one), stderr shows the pages done; not otherwise.
if command -v script >/dev/null; then
  script -qec "$kavview --tree $work/tree $work/pages-tty" /dev/null >"$work/tty.txt" 2>&1 || true
  grep -q "kavview: $((count + 1)) of $((count + 1)) pages" "$work/tty.txt" || fail "no progress on a terminal: $(cat "$work/tty.txt")"
  ! grep -q ' pages' "$work/err" || fail "progress shown though stderr is a file"
  echo "kavview: progress on a terminal, none in a file"
else
  echo "kavview: progress SKIPPED, no script command (util-linux)"
fi
echo "kavview: $count pages checked, tree of $count with its index"
