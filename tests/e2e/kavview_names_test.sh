#!/usr/bin/env bash
# kavview and the names it is given or finds, as a hostile user plants them:
#  1. -o naming a symbolic or a hard link replaces the link; its target
#     keeps its bytes; a device (/dev/null) is written to, not replaced;
#  2. --tree into an OUTDIR with links at page names and at index.html
#     replaces them; a folder below OUTDIR that is a link gets no page;
#  3. the index links each page as "./" and its percent-encoded name, so
#     "javascript:..." and "#", "?", "%" in a file name stay a file name;
#  4. an invoice named index.xml, and two invoices whose pages would share a
#     name, are named on stderr with exit code 1, the index and the other
#     pages still written.
#   kavview_names_test.sh TORVANE1 KAVDATA SOURCE_DIR WORK_DIR
set -euo pipefail
kavdata=$2 source=$3 work=$4
kavview=$(dirname "$kavdata")/kavview
invoice=$(find "$source/tests/e2e/demo_expected/DOCUMENT" -name '*.xml' | sort | head -n 1)
fail() { echo "FAIL: $*" >&2; exit 1; }
[ -x "$kavview" ] || { echo "kavview: SKIPPED, not built (libxslt missing when configured)"; exit 0; }

rm -rf "$work"
mkdir -p "$work/outside"
victim=$work/outside/victim.txt
reset_victim() { echo "precious" >"$victim"; }
victim_intact() { [ "$(cat "$victim")" = precious ] || fail "$1: the link's target was overwritten"; }

# 1. -o through links.
reset_victim
ln -s "$victim" "$work/symbolic.html"
"$kavview" "$invoice" -o "$work/symbolic.html" || fail "-o symbolic link: exit $?"
victim_intact "-o symbolic link"
[ -f "$work/symbolic.html" ] && [ ! -L "$work/symbolic.html" ] || fail "-o: the symbolic link stays"
ln "$victim" "$work/hard.html"
"$kavview" "$invoice" -o "$work/hard.html" || fail "-o hard link: exit $?"
victim_intact "-o hard link"
grep -q '<html' "$work/hard.html" || fail "-o hard link: no page written"
# A device, and the process's own output, are written to, not replaced.
"$kavview" "$invoice" -o /dev/null || fail "-o /dev/null: exit $?"
[ -c /dev/null ] || fail "-o /dev/null replaced the device"
"$kavview" "$invoice" -o /dev/stdout | cmp -s - "$work/hard.html" || fail "-o /dev/stdout differs"
[ -L /dev/stdout ] || fail "-o /dev/stdout replaced the link"
echo "-o: links replaced, targets intact, devices written to"

# 2. and 3. A tree with hostile names, into an OUTDIR with planted links.
tree=$work/tree
mkdir -p "$tree/0012/0001" "$tree/0013/0001" "$tree/0014/0001"
cp "$invoice" "$tree/0012/0001/javascript:alert(document.domain).xml"
cp "$invoice" "$tree/0012/0001/a#b?c%41.xml"
cp "$invoice" "$tree/0013/0001/plain.xml"
cp "$invoice" "$tree/0014/0001/inlinked.xml"
out=$work/pages
mkdir -p "$out/0013/0001" "$work/outside/folder"
reset_victim
ln -s "$victim" "$out/index.html"
ln "$victim" "$out/0013/0001/plain.html"
ln -s "$work/outside/folder" "$out/0014"
code=0
"$kavview" --tree "$tree" "$out" 2>"$work/stderr" || code=$?
[ "$code" = 1 ] || fail "tree with a linked folder: exit $code, not 1"
grep -q "0014: a link stands for the folder" "$work/stderr" || fail "linked folder not named: $(cat "$work/stderr")"
[ -z "$(ls "$work/outside/folder")" ] || fail "a page was written through the linked folder"
victim_intact "--tree"
[ ! -L "$out/index.html" ] || fail "the index's link stays"
grep -q 'href="./0012/0001/javascript%3Aalert%28document.domain%29.html"' "$out/index.html" ||
  fail "the javascript: name is not a relative link: $(grep -o 'href="[^"]*"' "$out/index.html")"
grep -q 'href="./0012/0001/a%23b%3Fc%2541.html"' "$out/index.html" ||
  fail "# ? % are not encoded: $(grep -o 'href="[^"]*"' "$out/index.html")"
! grep -qi 'href="javascript' "$out/index.html" || fail "a javascript: link"
# Every link leads to a page that exists.
for href in $(grep -o 'href="[^"]*"' "$out/index.html" | sed 's/^href="\(.*\)"$/\1/'); do
  page=$(python3 -c 'import sys, urllib.parse; print(urllib.parse.unquote(sys.argv[1]))' "$href")
  [ -f "$out/$page" ] || fail "$href leads nowhere"
done
echo "--tree: links replaced, hrefs relative and encoded"

# 4. Name clashes.
rm "$out/0014"
cp "$invoice" "$tree/index.xml"
cp "$invoice" "$tree/0013/0001/plain.XML"
code=0
"$kavview" --tree "$tree" "$out" 2>"$work/stderr" || code=$?
[ "$code" = 1 ] || fail "name clashes: exit $code, not 1"
grep -q "$tree/index.xml: its page $out/index.html would replace the index; not written" \
  "$work/stderr" || fail "index.xml not named: $(cat "$work/stderr")"
grep -q "plain.xml: its page $out/0013/0001/plain.html would replace the page of $tree/0013/0001/plain.XML" \
  "$work/stderr" || fail "clashing pages not named: $(cat "$work/stderr")"
grep -q '<h1>Facturas</h1>' "$out/index.html" || fail "the index was replaced by a page"
[ "$(grep -c 'href=' "$out/index.html")" = 4 ] || fail "the index does not list the four other pages"
[ -f "$out/0014/0001/inlinked.html" ] || fail "the other pages were not written"
echo "--tree: clashes named, index and other pages written"
echo "kavview names: all checks passed"
