#!/usr/bin/env bash
# The waveform pages show both hemispheres of every recording drawn, and
# where the analysis starts:
#   - every recording a pair computed has a channel panel with a right and a
#     left trace of N points, in the SVG and labelled as the file names its
#     channels (the --channels labels for a BDF, "right" and "left" for a
#     text data file); a recording not read has none;
#   - each trace is its own column of the file (a swapped or repeated
#     channel shows at the peak);
#   - the PDF's words (pdftotext -bbox) hold the labels on the page of each
#     recording, right before left on one line;
#   - the marker reads "analysis starts at T ms (sample M)" with T = M / f (the 60 ms point), and its
#     triangle sits where the detrended signal's first point (sample M) does.
#
#   bash check_hemispheres.sh build/vexlan-report examples
set -u
if [[ $# -ne 2 ]]; then
  echo "usage: check_hemispheres.sh <vexlan-report> <examples dir>" >&2
  exit 2
fi
report=$(realpath -- "$1")
examples_dir=$(realpath -- "$2")
for tool in pdftotext xmllint; do
  if ! command -v "$tool" > /dev/null; then
    echo "$tool not installed (poppler-utils, libxml2-utils): skipped"
    exit 77
  fi
done
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vexlan-report-hemispheres.XXXXXX") || exit 2
trap 'rm -rf -- "$scratch"' EXIT
cd -- "$scratch" || exit 2
cp -- "$examples_dir/od.dat" "$examples_dir/os.dat" "$examples_dir/vep.bdf" .

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
xpath() { xmllint --xpath "$2" "$1" 2> /dev/null; }

# Channel panels: case | arguments | panel ids | right label | left label | points per trace
while IFS='|' read -r name arguments ids right left points; do
  read -ra args <<< "$arguments"
  "$report" "${args[@]}" --plot "$name.svg" > /dev/null 2>&1
  [[ $(xpath "$name.svg" "count(//*[@class='panel channels'])") == $(wc -w <<< "$ids") ]] ||
    fail "$name: channel panels are not those of $ids"
  for id in $ids; do
    panel="//*[@id='$id-channels']"
    for label in "$right" "$left"; do
      [[ $(xpath "$name.svg" "count($panel//*[local-name()='text'][.='$label'])") == 1 ]] ||
        fail "$name $id: no label \"$label\""
    done
    for colour in '#b2182b' '#2166ac'; do
      trace=$(xpath "$name.svg" "string($panel//*[local-name()='polyline'][@stroke='$colour']/@points)")
      [[ $(wc -w <<< "$trace") == "$points" ]] || fail "$name $id: the $colour trace has not $points points"
    done
  done
done << 'CASES'
text|--frequency 1000 --od od.dat@301 --od od.dat@311 --os os.dat@301 --os missing.dat@301|od-1 od-2 os-1|right|left|300
bdf|--channels O4-Fz,O3-Fz --markers Status --od vep.bdf@1#1 --os vep.bdf@2#1|od-1 os-1|O4-Fz (right)|O3-Fz (left)|300
CASES
# Each trace is its own column: its highest point where the column's largest
# value of rows 301..600 lies.
for column in 1 2; do
  colour=$([[ $column == 1 ]] && echo '#b2182b' || echo '#2166ac')
  peak=$(awk -v c="$column" 'NR >= 301 && NR <= 600 && (NR == 301 || $c > best) { best = $c; at = NR - 300 } END { print at }' od.dat)
  xpath text.svg "string(//*[@id='od-1-channels']//*[local-name()='polyline'][@stroke='$colour']/@points)" |
    tr ' ' '\n' | awk -F, -v at="$peak" '{ y[NR] = $2 } NR == 1 || $2 < top { top = $2 } END { exit !(y[at] == top) }' ||
    fail "OD 1: the $colour trace does not peak at sample $peak, where column $column of od.dat does"
done
[[ $(xpath text.svg "count(//*[@id='os-2'])") == 1 && $(xpath text.svg "count(//*[@id='os-2-channels'])") == 0 ]] ||
  fail "the recording not read has a channel panel, or no panel"

# The labels as the printed page's words: on page 2 (OD 1 and OS 1), each
# legend's right label before its left one on the same line.
"$report" --channels O4-Fz,O3-Fz --markers Status --od vep.bdf@1#1 --os vep.bdf@2#1 --plot bdf.pdf > /dev/null 2>&1
pdftotext -bbox -f 2 -l 2 bdf.pdf words.html
word() {  # word TEXT FOLLOWER: "yMin xMin" of each TEXT followed by FOLLOWER on its line
  xpath words.html "//*[local-name()='word'][.='$1'][following-sibling::*[local-name()='word'][1][.='$2']]" |
    sed -n 's/.*xMin="\([0-9.]*\)" yMin="\([0-9.]*\)".*/\2 \1/p'
}
mapfile -t rights < <(word O4-Fz '(right)')
mapfile -t lefts < <(word O3-Fz '(left)')
[[ ${#rights[@]} == 2 && ${#lefts[@]} == 2 ]] ||
  fail "page 2 does not label both recordings' channels: ${#rights[@]} O4-Fz (right), ${#lefts[@]} O3-Fz (left)"
for k in 0 1; do
  read -r right_y right_x <<< "${rights[k]:-0 0}"
  read -r left_y left_x <<< "${lefts[k]:-0 0}"
  [[ $right_y == "$left_y" ]] && awk -v r="$right_x" -v l="$left_x" 'BEGIN { exit !(r < l) }' ||
    fail "legend $((k + 1)): O4-Fz at ($right_x, $right_y), O3-Fz at ($left_x, $left_y), not right before left on one line"
done

# The marker: frequency | M | the label's time, M / f.  M = round(0.06 f): 60 at 1000 Hz,
# 6 at 100 Hz, 7 at 125 Hz, 10 at 175 Hz.
while IFS='|' read -r frequency m ms; do
  "$report" --frequency "$frequency" --od od.dat@301 --os os.dat@301 --plot marker.svg > /dev/null 2>&1
  panel="//*[@id='od-1']"
  label=$(xpath marker.svg "string($panel//*[local-name()='text'][@fill='#c0392b'])")
  [[ $label == "analysis starts at $ms ms (sample $m)" ]] ||
    fail "$frequency Hz: marker \"$label\", expected \"analysis starts at $ms ms (sample $m)\""
  tip=$(xpath marker.svg "string($panel//*[local-name()='path']/@d)" | sed 's/^M\([0-9.]*\) .*/\1/')
  first=$(xpath marker.svg "string($panel//*[local-name()='polyline'][@stroke='#1a1a1a']/@points)" | cut -d, -f1)
  [[ -n $tip && $tip == "$first" ]] || fail "$frequency Hz: the marker at x $tip, sample M at x $first"
done << 'CASES'
1000|60|60
100|6|60
125|7|56
175|10|57.14
CASES

((failures == 0)) && echo "hemispheres: ok"
((failures == 0))
