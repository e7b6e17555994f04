#!/usr/bin/env bash
# No text of the report's pages overlaps another, whatever the values'
# magnitude and the files' names, and a large report stays small:
#   - volts (values near 1e-5), values near 1e7, and file names of 100
#     characters, with a failed pair among them: every page's words apart
#     (text_overlap.py, on pdftotext's word boxes), the value labels short
#     (the power of ten named once in the caption), long names shortened in
#     the middle on the waveform pages and whole on page 1;
#   - 100 x 100 recordings: at most 20 MB, the products of the first 16
#     pairs only, every page still A4 and free of overlaps.
#
#   bash check_text_overlap.sh build/vexlan-report examples tests/report/pages
set -u
if [[ $# -ne 3 ]]; then
  echo "usage: check_text_overlap.sh <vexlan-report> <examples dir> <pages test dir>" >&2
  exit 2
fi
report=$(realpath -- "$1")
examples_dir=$(realpath -- "$2")
checker=$(realpath -- "$3")/text_overlap.py
for tool in pdfinfo pdftotext /usr/bin/python3; do
  if ! command -v "$tool" > /dev/null; then
    echo "$tool not installed (poppler-utils, python3): skipped"
    exit 77
  fi
done
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vexlan-report-overlap.XXXXXX") || exit 2
trap 'rm -rf -- "$scratch"' EXIT
cd -- "$scratch" || exit 2
cp -- "$examples_dir/od.dat" "$examples_dir/os.dat" .

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
/usr/bin/python3 "$checker" --self-test . || fail "the overlap check does not tell overlapping words"

# scaled FACTOR IN OUT: the recording's values times FACTOR (rows only).
scaled() { awk -v f="$1" 'NF >= 2 && $1 ~ /^[-0-9.]/ { printf "%.9g %.9g\n", $1 * f, $2 * f }' "$2" > "$3"; }
scaled 1e-6 od.dat od-volts.dat
scaled 1e-6 os.dat os-volts.dat
scaled 1e6 od.dat od-mega.dat
scaled 1e6 os.dat os-mega.dat
long=recording-of-the-right-eye-stimulated-with-pattern-reversal-checks-of-fifty-arcmin-number-000001.dat
[[ ${#long} == 100 ]] || { echo "the long name is not 100 characters"; exit 2; }
cp -- od.dat "$long"
cp -- os.dat "${long/right/left}"
missing=${long/000001/000002}

plot() {  # plot NAME ARGUMENTS...: NAME.pdf, and its overlaps checked
  local name=$1
  shift
  "$report" --frequency 1000 "$@" --plot "$name.pdf" > /dev/null 2> "$name.err"
  [[ -s $name.pdf ]] || { fail "$name: no PDF: $(cat "$name.err")"; return; }
  /usr/bin/python3 "$checker" "$name.pdf" || fail "$name: texts overlap"
}
plot volts --od od-volts.dat@301 --od od-volts.dat@311 --os os-volts.dat@301 --os os-volts.dat@291
plot mega --od od-mega.dat@301 --os os-mega.dat@301 --os os-mega.dat@291
plot names --od "$long@301" --od "$long@311" --os "${long/right/left}@301" --os "$missing@301"

pdftotext -layout volts.pdf volts.txt
grep -q 'right minus left (×1e-6; data units' volts.txt || fail "volts: the caption does not name the power of ten"
grep -Eq '(^| )-?[0-9]+(\.[0-9]+)?e-?[0-9]' volts.txt && fail "volts: a value label in exponent form"
pdftotext -layout mega.pdf mega.txt
grep -q 'OD detrended × OS detrended (×1e12; data units' mega.txt ||
  fail "mega: the product caption does not name the power of ten"
pdftotext names.pdf names.txt
# Broken over lines of the table's file column (26 to 70 mm, in points)
# where it does not fit; the name itself has no blank.
column=$(pdftotext -f 1 -l 1 -x 74 -y 0 -W 124 -H 842 names.pdf - | tr -d ' \n')
grep -qF "$long" <<< "$column" || fail "names: the table on page 1 does not give the whole name"
first=$(pdftotext -f 1 -l 1 -layout names.pdf - | tr -d ' \n')
grep -qF "$missing" <<< "$first" || fail "names: page 1 does not give the failed file's whole name"
grep -q '…' names.txt || fail "names: no name shortened on the waveform pages"

# 100 x 100: the document stays small and the products few.
arguments=()
for i in $(seq 1 100); do arguments+=(--od "od.dat@$i" --os "os.dat@$((i + 50))"); done
plot large "${arguments[@]}"
bytes=$(stat -c %s large.pdf)
((bytes <= 20 * 1024 * 1024)) || fail "large: $bytes bytes, more than 20 MB"
pdftotext large.pdf large.txt
grep -q 'OD 1 × OS 16: coefficient' large.txt || fail "large: no product panel of pair 16"
grep -q 'OD 1 × OS 17: coefficient' large.txt && fail "large: a product panel beyond the first 16 pairs"
grep -q 'OS 100: os.dat, row 150' large.txt || fail "large: the last recording is not drawn"
pages=$(pdfinfo large.pdf | sed -n 's/^Pages: *//p')
sizes=$(pdfinfo -f 1 -l "$pages" large.pdf | grep -c 'size: *595.276 x 841.89 pts (A4)')
[[ $sizes == "$pages" ]] || fail "large: $sizes of $pages pages are A4"

((failures == 0)) && echo "text overlap: ok"
((failures == 0))
