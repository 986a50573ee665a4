#!/usr/bin/env bash
# The invoice pages in a real browser: kavview renders the demo invoices
# (Facturae 3.0) and the 3.2.2 invoices, and headless Chromium opens them. The
# page's text as Chromium has it holds the invoice number, the tenant, and the
# total and tax rate written the Spanish way (1.311,90 €, 21,00 %), with no
# withholding of nothing; the tree's index is in the invoices' language, by
# owner; a screenshot is not blank; printing to PDF gives
# one A4 page. On the invoice with the tax agency's check address, the QR code
# in the screenshot decodes back to the address (with zbarimg, when kavview
# draws QR codes). Says SKIPPED when Chromium or kavview is missing
# (scripts/setup.sh installs Chromium as root when it can).
#   [BROWSER=chromium] browser_test.sh TORVANE1 KAVDATA SOURCE_DIR WORK_DIR
set -euo pipefail
kavdata=$2 source=$3 work=$4
kavview=$(dirname "$kavdata")/kavview
browser=${BROWSER:-chromium}
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v "$browser" >/dev/null ||
  { echo "browser: SKIPPED, no $browser (Debian package chromium; scripts/setup.sh installs it as root)"; exit 0; }
[ -x "$kavview" ] || { echo "browser: SKIPPED, kavview not built (libxslt missing when configured)"; exit 0; }
command -v python3 >/dev/null || { echo "browser: SKIPPED, no python3 to read the screenshot"; exit 0; }

rm -rf "$work"
mkdir -p "$work/profile"
# Flags for a machine without a display or network: no sandbox (run as root
# in containers), no GPU, nothing fetched in the background.
run_browser() {
  timeout 60 "$browser" --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
    --disable-background-networking --disable-component-update --disable-sync \
    --user-data-dir="$work/profile" "$@" 2>>"$work/browser.log"
}
value() { iconv -f "$(sed -n '1s/.*encoding="\([^"]*\)".*/\1/p' "$2")" -t UTF-8 "$2" |
            sed -n "/<$3>/,/<\\/$3>/s:.*<$1>\\(.*\\)</$1>.*:\\1:p" | head -n 1; }

# An amount as Spanish readers write it: 1311.90 gives 1.311,90.
spanish() { python3 -c 'import sys; print(f"{float(sys.argv[1]):,.2f}".translate(str.maketrans(",.", ".,")))' "$1"; }

verifactu=$source/tests/e2e/invoices/factura_3_2_2_verifactu.xml
pages=0
for invoice in $(find "$source/tests/e2e/demo_expected/DOCUMENT" -name '*.xml' | sort) \
               "$source/tests/e2e/invoices/factura_3_2_2.xml" "$verifactu"; do
  page=$work/page$pages.html
  "$kavview" "$invoice" -o "$page" || fail "kavview $invoice: exit $?"
  run_browser --dump-dom "file://$page" >"$work/dom.html" || fail "$browser --dump-dom $page: exit $?"
  text=$(sed 's/<[^>]*>/ /g' "$work/dom.html" | tr -s ' \n' ' ')
  tenant=$(value Name "$invoice" BuyerParty)
  [ -n "$tenant" ] || tenant=$(value CorporateName "$invoice" BuyerParty)
  for wanted in "$(value InvoiceNumber "$invoice" InvoiceHeader)" "$tenant" \
                "$(value FirstSurname "$invoice" BuyerParty)" \
                "$(spanish "$(value InvoiceTotal "$invoice" InvoiceTotals)") €" \
                "$(spanish "$(value TaxRate "$invoice" TaxesOutputs)") %"; do
    grep -qF -- "$wanted" <<<"$text" || fail "$invoice: the page in $browser lacks '$wanted'"
  done
  ! grep -qE '[0-9]\.[0-9]{2} (€|%)' <<<"$text" || fail "$invoice: an amount not written the Spanish way"
  if [ "$(value TotalTaxesWithheld "$invoice" InvoiceTotals)" = 0.00 ]; then
    ! grep -qF -- '−0,00' <<<"$text" || fail "$invoice: the page shows a withholding of nothing"
  fi
  pages=$((pages + 1))
done

# A typical invoice (direct debit, two concepts) and the 3.2.2 ones: a
# screenshot with ink on it, and one A4 page in print.
for page in "$work/page1.html" "$work/page$((pages - 2)).html" "$work/page$((pages - 1)).html"; do
  run_browser --hide-scrollbars --window-size=900,1270 --screenshot="$work/shot.png" "file://$page" >/dev/null ||
    fail "$browser --screenshot $page: exit $?"
  ink=$(python3 "$source/tests/e2e/png_ink.py" "$work/shot.png")
  awk -v ink="$ink" 'BEGIN { exit !(ink > 1.0) }' || fail "$page: the screenshot is blank ($ink% ink)"
  run_browser --no-pdf-header-footer --print-to-pdf="$work/page.pdf" "file://$page" >/dev/null ||
    fail "$browser --print-to-pdf $page: exit $?"
  count=$(grep -a -o '/Count *[0-9]*' "$work/page.pdf" | head -n 1 | tr -dc 0-9)
  [ "$count" = 1 ] || fail "$page prints on ${count:-no} pages"
  box=$(grep -a -o '/MediaBox *\[[^]]*\]' "$work/page.pdf" | head -n 1 | tr -d '[]/A-Za-z')
  awk -v box="$box" 'BEGIN { split(box, b, " "); w = b[3] - b[1]; h = b[4] - b[2];
                             exit !(w > 590 && w < 600 && h > 837 && h < 847) }' ||
    fail "$page: not an A4 page ($box)"
  echo "browser: $(basename "$page"): $ink% ink, 1 A4 page"
done

# The QR code as the browser shows it (the last page is the invoice with the
# check address).
if [[ "$("$kavview" --version)" != *"QR codes: libqrencode"* ]]; then
  echo "browser: QR code SKIPPED, kavview was built without libqrencode"
elif ! command -v zbarimg >/dev/null; then
  echo "browser: QR code SKIPPED, no zbarimg (Debian: zbar-tools; scripts/setup.sh installs it)"
else
  address=$(sed -n 's#.*<LegalReference>\(https://[^<]*/wlpl/TIKE-CONT/ValidarQR?[^<]*\)</.*#\1#p' "$verifactu")
  decoded=$(zbarimg --quiet --raw "$work/shot.png" 2>/dev/null) || fail "no QR code found in the screenshot"
  [ "$decoded" = "${address//&amp;/"&"}" ] || fail "the screenshot's QR code says '$decoded'"
  echo "browser: the QR code in the screenshot decodes to the check address"
fi
# The tree's index as the browser shows it: in the invoices' language (the
# demo's are Spanish), by owner, with the totals written the Spanish way.
"$kavview" --tree "$source/tests/e2e/demo_expected/DOCUMENT" "$work/tree" || fail "kavview --tree: exit $?"
run_browser --dump-dom "file://$work/tree/index.html" >"$work/dom.html" || fail "$browser --dump-dom index: exit $?"
grep -q '<html lang="es"' "$work/dom.html" || fail "the index is not labelled in Spanish"
text=$(sed 's/<[^>]*>/ /g' "$work/dom.html" | tr -s ' \n' ' ')
for wanted in "Facturas" "Propietario" "Inquilino" "1.311,90 €" "Total ("; do
  grep -qF -- "$wanted" <<<"$text" || fail "the index in $browser lacks '$wanted'"
done
echo "browser: the index is in Spanish, by owner, amounts written the Spanish way"
echo "browser: $pages pages checked in $("$browser" --version 2>/dev/null | head -n 1)"
