#!/usr/bin/env bash
# The printed report on the example recordings, as a reader and a records
# system see it:
#   - the PDF has numbered A4 pages, "page k of n" on each, and its text
#     holds every coefficient of the matrix (as the CSV report gives its
#     field), the mean, the range and every failed pair's error;
#   - the PDF has its fonts embedded, no creation date, and the same bytes
#     for the same input, whatever the machine's font configuration;
#     SOURCE_DATE_EPOCH gives it that date, still the same bytes run after run;
#     a SOURCE_DATE_EPOCH that is no count of seconds is refused (status 1,
#     one line naming it) and no PDF is written;
#   - PNG gives one image per page, OUT-1.png to OUT-n.png, each a PNG of
#     1240 x 1754 pixels (A4 at 150 dpi);
#   - SVG gives one document with the pages one below the other;
#   - no data file is created or changed.
#
#   bash check_pages.sh build/vexlan-report examples
set -u
if [[ $# -ne 2 ]]; then
  echo "usage: check_pages.sh <vexlan-report> <examples dir>" >&2
  exit 2
fi
report=$(realpath -- "$1")
examples_dir=$(realpath -- "$2")
for tool in pdfinfo pdftotext pdffonts xmllint; do
  if ! command -v "$tool" > /dev/null; then
    echo "$tool not installed (poppler-utils, libxml2-utils): skipped"
    exit 77
  fi
done
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vexlan-report-pages.XXXXXX") || exit 2
trap 'rm -rf -- "$scratch"' EXIT
cd -- "$scratch" || exit 2
cp -- "$examples_dir/od.dat" "$examples_dir/os.dat" .
sums=$(sha256sum od.dat os.dat)

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

arguments=(--frequency 1000 --od od.dat@301 --od od.dat@311 --os os.dat@301 --os os.dat@291 --os missing.dat@301)
run() {  # run OUT [more arguments]: the report with its plot in OUT
  local out=$1
  shift
  "$report" "${arguments[@]}" --plot "$out" "$@" > /dev/null 2>> run.err
  local status=$?
  [[ $status == 1 ]] || fail "--plot $out: exit status $status, expected 1 (one file is missing)"
}
"$report" "${arguments[@]}" --csv > report.csv 2> /dev/null

# Pages: count, size, numbers.
run report.pdf
pages=$(pdfinfo report.pdf | sed -n 's/^Pages: *//p')
# Page 1; 4 recordings drawn in two panels each and the missing one in
# one, a recording's panels on one page: 3 pages; 6 product panels at 4 to a page.
[[ $pages == 6 ]] || fail "$pages pages, expected 6"
sizes=$(pdfinfo -f 1 -l "$pages" report.pdf | grep -c 'size: *595.276 x 841.89 pts (A4)')
[[ $sizes == "$pages" ]] || fail "$sizes of $pages pages are A4"
pdftotext -layout report.pdf report.txt
for ((k = 1; k <= pages; k++)); do
  pdftotext -f "$k" -l "$k" report.pdf - | grep -qx "page $k of $pages" || fail "page $k does not say \"page $k of $pages\""
done

# Page 1: the matrix, the summary and the errors.
pdftotext -f 1 -l 1 -layout report.pdf first.txt
while IFS=, read -r od_file od_row os_file os_row coefficient bits field number message rest; do
  [[ $od_file == od_file ]] && continue
  if [[ -n $coefficient ]]; then
    value=${field//\"/}
    value=${value// /}
    grep -q -- "$value" first.txt || fail "the matrix lacks $value ($od_file@$od_row x $os_file@$os_row)"
  fi
done < report.csv
grep -Eq '^ *OD 1 +-\.68 +-\.29 +F6416 *$' first.txt || fail "matrix row OD 1 is not -.68 -.29 F6416"
grep -Eq '^ *OD 2 +-\.32 +\.07 +F6416 *$' first.txt || fail "matrix row OD 2 is not -.32 .07 F6416"
grep -Eq 'mean +-\.31 over 4 of 6 pairs' first.txt || fail "no mean -.31 over 4 of 6 pairs"
grep -Eq 'range +-\.68 to \.07' first.txt || fail "no range -.68 to .07"
[[ $(grep -c 'error F6416: file not found (missing.dat)' first.txt) == 2 ]] || fail "page 1 does not list both failed pairs"
grep -Eq 'OD 1 × OS 3 +error F6416' first.txt || fail "the failed pair OD 1 × OS 3 is not named"
grep -q 'vexlan-report [0-9]' first.txt || fail "page 1 does not give the program's version"
grep -Eq '^ *OD 2 +od\.dat +311 +1 +0 +columns 1, 2 +1000 Hz *$' first.txt || fail "page 1 does not list the recordings"
grep -q 'sample frequency *1000 Hz (--frequency)' first.txt || fail "page 1 does not give the sample frequency"
grep -q 'the recordings name no patient' first.txt || fail "page 1 invents a patient for text recordings"
grep -q 'near +1 .*near -1' <(tr '\n' ' ' < first.txt) || fail "page 1 does not say how to read the coefficient"
grep -q '/usr/share/doc/vexlan/method.md' first.txt || fail "page 1 does not point to the method document"
grep -q 'reviewed by (name and signature) *date' report.txt || fail "no line for the reviewer's signature and date"
grep -q '^ *notes *$' report.txt || fail "no field for notes"

# Every setting that changes a coefficient, as given.
"$report" --frequency 1000 --od od.dat@301,311 --os os.dat@301 --reject 250 --resample 500 \
  --plot settings.pdf > /dev/null 2> settings.err || fail "settings: $(cat settings.err)"
pdftotext -f 1 -l 1 -layout settings.pdf settings.txt
for setting in 'sample frequency +500 Hz, every recording converted to it \(--resample\)' \
  'resampling +from 1000 Hz to 500 Hz' 'rejection +--reject 250: sweeps whose peak-to-peak exceeds 250 \(the file.s unit\) are left out' \
  'channels +right O4, left O3; text data files: right column 1, left column 2' 'markers +none'; do
  grep -Eq "$setting" settings.txt || fail "settings: no \"$setting\" on page 1"
done

# Waveform pages: one title per recording and per pair.
for title in "OD 1: od.dat, row 301" "OS 3: missing.dat, row 301" "OD 2 × OS 2: coefficient .07"; do
  grep -qF "$title" report.txt || fail "no panel \"$title\""
done

# Fonts embedded; no date; the same bytes.
embedded=$(pdffonts report.pdf | awk 'NR > 2 && $(NF-4) == "yes"' | grep -c DejaVuSans)
[[ $embedded -ge 2 ]] || fail "DejaVu Sans and its bold are not both embedded: $(pdffonts report.pdf)"
pdffonts report.pdf | awk 'NR > 2 && $(NF-4) != "yes" { exit 1 }' || fail "a font is not embedded"
pdfinfo report.pdf | grep -q CreationDate && fail "the PDF has a creation date: $(pdfinfo report.pdf | grep Date)"
sleep 1
run again.pdf
cmp -s report.pdf again.pdf || fail "the same report gave different PDF bytes"
# The machine's own font configuration plays no part.
FONTCONFIG_FILE=/nonexistent/fonts.conf FONTCONFIG_PATH=/nonexistent run other-fonts.pdf
cmp -s report.pdf other-fonts.pdf || fail "the machine's font configuration changed the PDF"
SOURCE_DATE_EPOCH=1700000000 run dated.pdf
sleep 1
SOURCE_DATE_EPOCH=1700000000 run dated-again.pdf
pdfinfo dated.pdf | grep -q 'CreationDate: *Tue Nov 14 22:13:20 2023' ||
  fail "SOURCE_DATE_EPOCH is not the creation date: $(pdfinfo dated.pdf | grep Date)"
cmp -s dated.pdf dated-again.pdf || fail "SOURCE_DATE_EPOCH: the same report gave different PDF bytes"
SOURCE_DATE_EPOCH=253402300799 run last-second.pdf
pdfinfo last-second.pdf | grep -q 'CreationDate: *Fri Dec 31 23:59:59 9999' ||
  fail "SOURCE_DATE_EPOCH 253402300799 is not 9999-12-31: $(pdfinfo last-second.pdf | grep Date)"
SOURCE_DATE_EPOCH= run empty-epoch.pdf
pdfinfo empty-epoch.pdf | grep -q CreationDate && fail "an empty SOURCE_DATE_EPOCH gave a creation date"
for epoch in abc -1 " 1" 1.5 1e9 253402300800 99999999999999999999999; do
  SOURCE_DATE_EPOCH=$epoch "$report" "${arguments[@]}" --plot refused.pdf > /dev/null 2> refused.err
  status=$?
  [[ $status == 1 ]] || fail "SOURCE_DATE_EPOCH=\"$epoch\": exit status $status, expected 1"
  grep -qF "cannot write the plot refused.pdf: SOURCE_DATE_EPOCH is \"$epoch\", not a count of seconds" refused.err ||
    fail "SOURCE_DATE_EPOCH=\"$epoch\" is not refused by name: $(cat refused.err)"
  [[ -e refused.pdf ]] && fail "SOURCE_DATE_EPOCH=\"$epoch\": a PDF was written"
done

# PNG: one image per page.
run page.png
for ((k = 1; k <= pages; k++)); do
  header=$(od -A n -t x1 -N 24 "page-$k.png" 2> /dev/null | tr -d ' \n')
  [[ ${header:0:16} == 89504e470d0a1a0a ]] || fail "page-$k.png is not a PNG"
  [[ ${header:32:16} == 000004d8000006da ]] || fail "page-$k.png is not 1240 x 1754 pixels: ${header:32:16}"
done
[[ -e "page-$((pages + 1)).png" || -e page.png ]] && fail "PNG files beyond the $pages pages"
cmp -s page-1.png <(SOURCE_DATE_EPOCH=1 "$report" "${arguments[@]}" --plot x.png > /dev/null 2>&1; cat x-1.png) ||
  fail "the same report gave a different PNG"

# SVG: the pages one below the other, one panel per recording and pair.
run report.svg
xmllint --noout report.svg || fail "the SVG is not well-formed XML"
count() { xmllint --xpath "count(//*[local-name()='g'][@class='$1'])" report.svg; }
[[ $(count page) == "$pages" ]] || fail "$(count page) pages in the SVG, expected $pages"
[[ $(count "panel recording") == 5 ]] || fail "$(count "panel recording") recording panels, expected 5"
[[ $(count "panel pair") == 6 ]] || fail "$(count "panel pair") pair panels, expected 6"
grep -q 'font-family="DejaVu Sans' report.svg || fail "the SVG does not name its font family"

[[ -e missing.dat ]] && fail "the missing data file was created"
[[ $(sha256sum od.dat os.dat) == "$sums" ]] || fail "a data file changed"
grep -v 'missing.dat' run.err | grep . && fail "messages other than the missing file's"
((failures == 0)) && echo "pages: ok"
((failures == 0))
