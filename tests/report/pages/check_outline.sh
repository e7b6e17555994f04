#!/usr/bin/env bash
# The PDF's outline, as an independent reader (pypdf) sees it:
#   - "Summary" and its sections, "Recordings" and each recording, "Pairs"
#     and each drawn pair, each leading to the page that shows it, titled
#     as that page titles it (outline.expected, on the examples);
#   - with more pairs than are drawn, only the drawn pairs are listed;
#   - a file name with a right-to-left override shows it as <U+202E> and
#     leaves "row 301" beside it as it reads, on the page and in the outline.
#
#   bash check_outline.sh build/vexlan-report examples tests/report/pages
set -u
if [[ $# -ne 3 ]]; then
  echo "usage: check_outline.sh <vexlan-report> <examples dir> <pages test dir>" >&2
  exit 2
fi
report=$(realpath -- "$1")
examples_dir=$(realpath -- "$2")
here=$(realpath -- "$3")
for tool in pdftotext /usr/bin/python3; do
  if ! command -v "$tool" > /dev/null; then
    echo "$tool not installed (poppler-utils, python3): skipped"
    exit 77
  fi
done
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vexlan-report-outline.XXXXXX") || exit 2
trap 'rm -rf -- "$scratch"' EXIT
cd -- "$scratch" || exit 2
cp -- "$examples_dir/od.dat" "$examples_dir/os.dat" .

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

"$report" --frequency 1000 --od od.dat@301 --od od.dat@311 --os os.dat@301 --os os.dat@291 --os missing.dat@301 \
  --plot report.pdf > /dev/null 2>&1
/usr/bin/python3 "$here/outline.py" report.pdf > outline.txt
status=$?
[[ $status == 77 ]] && { cat outline.txt; exit 77; }
[[ $status == 0 ]] || fail "pypdf cannot read the outline (status $status)"
diff -u "$here/outline.expected" outline.txt || fail "the outline is not outline.expected"
# Each recording and pair leads to the page whose panel carries its title.
while read -r line; do
  title=${line% -> *}
  page=${line##* -> }
  pdftotext -f "$page" -l "$page" report.pdf - | grep -qF -- "$title" || fail "page $page does not show \"$title\""
done < <(grep -E '^  O[DS] [0-9]+( × OS [0-9]+)?:' outline.txt)

# 5 x 4 pairs: the first 16 drawn and listed, after the 9 recordings' 5 pages (two to a page).
odArguments=() osArguments=()
for row in 301 311 321 331 341; do odArguments+=(--od "od.dat@$row"); done
for row in 301 291 281 271; do osArguments+=(--os "os.dat@$row"); done
"$report" --frequency 1000 "${odArguments[@]}" "${osArguments[@]}" --plot many.pdf > /dev/null 2>&1
/usr/bin/python3 "$here/outline.py" many.pdf > many.txt || fail "pypdf cannot read many.pdf's outline"
[[ $(grep -c '^  OD [0-9]* × OS [0-9]*:' many.txt) == 16 ]] || fail "not 16 pairs listed: $(cat many.txt)"
grep -q '^  OD 4 × OS 4:' many.txt || fail "OD 4 × OS 4, the 16th pair, is not listed"
grep -q '^  OD 5 × OS 1:' many.txt && fail "OD 5 × OS 1, a pair not drawn, is listed"
grep -q '^  OS 4: os.dat, row 271 -> 6$' many.txt || fail "OS 4 does not lead to page 6: $(cat many.txt)"
grep -q '^Pairs -> 7$' many.txt || fail "the pairs do not start on page 7: $(cat many.txt)"
# A right-to-left override in a file name turns nothing around.
cp od.dat $'abc\xe2\x80\xaedef.dat'
"$report" --frequency 1000 --od $'abc\xe2\x80\xaedef.dat@301' --os os.dat@301 --plot rlo.pdf > /dev/null 2>&1
# Page 1's table has the row in the column beside the name, page 2's panel after it.
for shownAs in '1 abc<U\+202E>def\.dat +301 ' '2 abc<U\+202E>def\.dat, row 301'; do
  page=${shownAs%% *}
  shown=$(pdftotext -layout -f "$page" -l "$page" rlo.pdf -)
  grep -Eq -- "${shownAs#* }" <<< "$shown" || fail "page $page does not show abc<U+202E>def.dat and its row 301"
  grep -Eq '103 wor|103 +tad\.' <<< "$shown" && fail "page $page turns the row 301 around"
done
/usr/bin/python3 "$here/outline.py" rlo.pdf | grep -qxF '  OD 1: abc<U+202E>def.dat, row 301 -> 2' ||
  fail "the outline does not name OD 1 abc<U+202E>def.dat, row 301"
((failures == 0)) && echo "outline: ok"
((failures == 0))
