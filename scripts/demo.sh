#!/usr/bin/env bash
# Builds the program, the data tool and the viewer (only these, not the
# tests), makes the demo installation from examples/demo (tables from
# description.json, profiles, language file, session folder), runs TORVANE1
# on it, shows what it wrote, renders the invoices' pages with kavview --tree
# and ends by telling how to look at them.
#   bash scripts/demo.sh            Facturae 3.0 invoices, as always
#   bash scripts/demo.sh --signed   signed Facturae 3.2.2 invoices, with a demo
#                                   certificate authority and certificate made
#                                   on the fly (build/demo/cert/); each invoice
#                                   is checked against the 3.2.2 schema (when
#                                   TORVANE_SCHEMA_DIR or ../shared/schemas has
#                                   it; the summary says when not) and verified
#                                   with xmlsec1 (scripts/check-demo-invoices.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
signed=0
case "${1:-}" in
  "") ;;
  --signed) signed=1 ;;
  *) echo "demo.sh: unknown option $1 (use --signed)" >&2; exit 2 ;;
esac
scripts/setup.sh --demo
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# kavview is a target only where libxslt was found.
targets=(TORVANE1 kavdata)
[ -d build/release/CMakeFiles/kavview.dir ] && targets+=(kavview)
echo "Building ${targets[*]} (build/release)..."
cmake --build build/release -j"$(nproc)" --target "${targets[@]}" >/dev/null

out=$PWD/build/demo
rm -rf "$out"
mkdir -p "$out"
cp -r examples/demo/root examples/demo/tmp examples/demo/bin "$out/"
build/release/kavdata build examples/demo/description.json "$out/root"
if [ "$signed" = 1 ]; then
  export KAVCERTPASS=demo-$$
  bash tests/e2e/make_signing_certificate.sh "$out/cert" "$KAVCERTPASS"
  cp "$out/cert/signer.p12" "$out/root/Demo.p12"
  printf '\r\n[Facturae]\r\nVersio=3.2.2\r\nCertificat=Demo.p12\r\n' >>"$out/root/Pexa.ini"
fi

# The suite's session: root and program directories end with their
# separator; the temporary directory gets one from the program.
( cd "$out" && env -u TERM KAVROOT="$out/root/" KAVEXE="$out/bin/" KAVTMP="$out/tmp" \
    "$OLDPWD/build/release/TORVANE1" </dev/null )
echo "TORVANE1 ended with exit code $?"

invoices=$(find "$out/root/DOCUMENT/VER" -name '*.xml' | sort)
checked=0
bash scripts/check-demo-invoices.sh "$out" "$signed" || checked=$?
echo "$invoices" | sed "s|$out/||; s|^|  |"
echo
echo "File list (direct debits):    $out/tmp/TAR.LST"
sed 's/\r$//; s/^/  /' "$out/tmp/TAR.LST"
echo "Archiver profile:             $out/tmp/KAVTAR.INI"
echo "Uploader profile:             $out/tmp/KAVHTTP.INI"
echo "Chained programs:             $(tr '\n' ';' < "$out/tmp/chain.log" 2>/dev/null)"
echo
echo "Run report ($out/tmp/TORVANE1.LOG):"
iconv -f CP850 -t UTF-8 "$out/tmp/TORVANE1.LOG" | sed 's/\r$//' | head -n 8 | sed 's/^/  /'
echo "  ..."
iconv -f CP850 -t UTF-8 "$out/tmp/TORVANE1.LOG" | sed 's/\r$//' | tail -n 1 | sed 's/^/  /'
echo
if [ -x build/release/kavview ]; then
  build/release/kavview --tree "$out/root/DOCUMENT" "$out/pages" >/dev/null
  echo "The invoices as pages (one printable A4 sheet each, and an index by owner):"
  echo "  open $out/pages/index.html in a browser; made by"
  echo "  build/release/kavview --tree $out/root/DOCUMENT $out/pages"
else
  echo "To look at the invoices as pages, install libxslt1-dev, run this script again, then:"
  echo "  build/release/kavview --tree $out/root/DOCUMENT $out/pages"
fi
[ "$checked" -eq 0 ]
