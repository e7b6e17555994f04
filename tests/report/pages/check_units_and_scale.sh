#!/usr/bin/env bash
# The waveform pages' units and scales:
#   - a recording is drawn in the unit its header names, converted to µV:
#     the same BDF with its channels in uV, mV and V gives one drawing whose
#     tick labels are the same and whose captions say "µV, from mV" (V);
#     BrainVision (read in µV) is µV; a text data file keeps "data units",
#     on an axis of its own beside a recording in µV; a unit the pages do
#     not know is drawn as stored and named;
#   - a single artefact does not flatten the others: with one recording
#     holding 5000 where the waveforms reach some 20, the clean recordings'
#     axes stay as without it, the artefact is clipped at the frame, marked
#     and named in its panel's caption (also in the PDF's words), and no
#     panel of a clean report is ever clipped.
#
#   bash check_units_and_scale.sh build/vexlan-report examples
set -u
if [[ $# -ne 2 ]]; then
  echo "usage: check_units_and_scale.sh <vexlan-report> <examples dir>" >&2
  exit 2
fi
report=$(realpath -- "$1")
examples_dir=$(realpath -- "$2")
for tool in pdftotext xmllint python3; do
  if ! command -v "$tool" > /dev/null; then
    echo "$tool not installed (poppler-utils, libxml2-utils, python3): skipped"
    exit 77
  fi
done
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vexlan-report-units.XXXXXX") || exit 2
trap 'rm -rf -- "$scratch"' EXIT
cd -- "$scratch" || exit 2
cp -- "$examples_dir"/od.dat "$examples_dir"/os.dat "$examples_dir"/vep.* .

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
xpath() { xmllint --xpath "$2" "$1" 2> /dev/null; }
# caption FILE PANEL: the value axis's caption of the panel with that id
caption() {
  local texts="//*[@id='$2']//*[local-name()='text']"
  xpath "$1" "string($texts[starts-with(., 'right and left channel (') or starts-with(., 'right minus left (') or starts-with(., 'OD detrended × OS detrended (')])"
}
# labels FILE PANEL: the value axis's tick labels, right-aligned texts, one line
labels() { xpath "$1" "//*[@id='$2']//*[local-name()='text'][@text-anchor='end']/text()" | tr '\n' ' '; }
# clips FILE PANEL: the clipped samples' marks
clips() { xpath "$1" "count(//*[@id='$2']//*[local-name()='path'][@class='clipped'])"; }
bdf=(--channels O4-Fz,O3-Fz --markers Status)

# vep.bdf with every channel's physical dimension (8 bytes each, after the
# 256-byte header, the labels and the transducer texts) set to UNIT.
with_unit() {
  python3 - "$1" "$2" << 'PY'
import sys
unit, out = sys.argv[1], sys.argv[2]
data = bytearray(open("vep.bdf", "rb").read())
n = int(data[252:256])
at = 256 + n * (16 + 80)
for k in range(n - 1):  # Status keeps its own
    data[at + 8 * k:at + 8 * k + 8] = unit.encode("latin-1").ljust(8)
open(out, "wb").write(data)
PY
}

# The same samples in uV, mV and V: the same tick labels, the unit converted.
# unit | file | what the captions add
while IFS='|' read -r unit file from pair; do
  with_unit "$unit" "$file"
  "$report" "${bdf[@]}" --od "$file@1#1" --os "$file@2#1" --plot "$file.svg" > /dev/null 2> err.txt ||
    fail "$unit: exit status $?: $(cat err.txt)"
  for panel in od-1-channels od-1 pair-1; do
    text=$(caption "$file.svg" "$panel")
    expected=$([[ $panel == pair-1 ]] && echo "$pair" || echo "$from")
    [[ $text == *"$expected" ]] || fail "$unit, $panel: caption \"$text\", expected ...$expected"
  done
  [[ $unit == uV ]] && base=$(labels "$file.svg" od-1)
  [[ $(labels "$file.svg" od-1) == "$base" ]] || fail "$unit: labels \"$(labels "$file.svg" od-1)\", uV's \"$base\""
done << 'CASES'
uV|microvolts.bdf|(µV)|(µV²)
mV|millivolts.bdf|(×1e3; µV, from mV)|(×1e6; µV², from mV × mV)
V|volts.bdf|(×1e6; µV, from V)|(×1e12; µV², from V × V)
CASES
# One in mV against one in uV: both on one axis in µV, the mV one 1000 times larger.
"$report" "${bdf[@]}" --od "millivolts.bdf@1#1" --od "microvolts.bdf@1#1" --os "microvolts.bdf@2#1" \
  --plot mixed.svg > /dev/null 2>&1 || fail "mV with uV: exit status $?"
[[ $(labels mixed.svg od-1) == "$(labels mixed.svg od-2)" ]] || fail "mV with uV: two axes"
[[ $(caption mixed.svg od-1) == *"(×1e3; µV, from mV)" && $(caption mixed.svg od-2) == *"(×1e3; µV)" ]] ||
  fail "mV with uV: captions \"$(caption mixed.svg od-1)\", \"$(caption mixed.svg od-2)\""

# A unit the pages do not convert: drawn as stored, named.
with_unit "%" percent.bdf
"$report" "${bdf[@]}" --od "percent.bdf@1#1" --os "percent.bdf@2#1" --plot percent.svg > /dev/null 2>&1
[[ $(caption percent.svg od-1) == *"(as stored in %)"* ]] || fail "%: caption \"$(caption percent.svg od-1)\""

# BrainVision is in µV; a text data file keeps data units, on its own axis.
"$report" --channels O4-Fz,O3-Fz --frequency 1000 --od "vep.vhdr@S  1" --os "os.dat@301" --plot across.svg > /dev/null 2> err.txt ||
  fail "BrainVision with a data file: exit status $?: $(cat err.txt)"
[[ $(caption across.svg od-1) == *"(µV)"* ]] || fail "BrainVision: caption \"$(caption across.svg od-1)\""
[[ $(caption across.svg os-1) == *"(data units)"* ]] || fail "data file: caption \"$(caption across.svg os-1)\""
[[ $(caption across.svg pair-1) == *"(µV × data units)"* ]] || fail "pair: caption \"$(caption across.svg pair-1)\""

# A clean report is never clipped.
"$report" --frequency 1000 --od od.dat@301 --od os.dat@301 --os os.dat@301 --plot clean.svg > /dev/null 2>&1
[[ $(xpath clean.svg "count(//*[@class='clipped'])") == 0 ]] || fail "a clean report has clipped samples"
grep -q "beyond the scale" clean.svg && fail "a clean report names clipped samples"

# One artefact of 5000 in the second OD recording's right channel, rows 420 to 424.
awk 'NR >= 420 && NR <= 424 { $1 = 5000 } { print }' od.dat > artefact.dat
"$report" --frequency 1000 --od od.dat@301 --od artefact.dat@301 --os os.dat@301 --plot artefact.svg > /dev/null 2>&1 ||
  fail "artefact: exit status $?"
for panel in od-1-channels od-1 os-1-channels os-1; do
  [[ $(labels artefact.svg "$panel") == "$(labels clean.svg "$panel")" ]] ||
    fail "artefact: $panel's axis \"$(labels artefact.svg "$panel")\", without it \"$(labels clean.svg "$panel")\""
  [[ $(clips artefact.svg "$panel") == 0 ]] || fail "artefact: $panel is clipped"
done
text=$(caption artefact.svg od-2-channels)
[[ $text == *"5 samples beyond the scale, to 5000 data units, marked ▲"* ]] ||
  fail "artefact: caption \"$text\""
[[ $(clips artefact.svg od-2-channels) == 1 ]] || fail "artefact: $(clips artefact.svg od-2-channels) marks, expected 1"
# The polyline stays within the frame.
python3 - artefact.svg << 'PY' || fail "artefact: a point outside its frame"
import re, sys
svg = open(sys.argv[1]).read()
for group in re.findall(r'<g class="panel[^"]*" id="[^"]*">(.*?)</g>', svg, re.S):
    frame = re.search(r'<rect x="([\d.]+)" y="([\d.]+)" width="([\d.]+)" height="([\d.]+)"', group)
    top, bottom = float(frame.group(2)), float(frame.group(2)) + float(frame.group(4))
    for points in re.findall(r'points="([^"]*)"', group):
        for point in points.split():
            y = float(point.split(",")[1])
            if not top - 0.01 <= y <= bottom + 0.01:
                sys.exit(1)
PY
"$report" --frequency 1000 --od od.dat@301 --od artefact.dat@301 --os os.dat@301 --plot artefact.pdf > /dev/null 2>&1
pdftotext -layout artefact.pdf - | grep -q "5 samples beyond the scale, to 5000 data units" ||
  fail "artefact: the PDF does not name the clipped samples"

if [[ $failures -ne 0 ]]; then
  echo "$failures failures"
  exit 1
fi
echo "units and scales: all as expected"
