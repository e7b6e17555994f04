#!/usr/bin/env bash
# Page 1 names the patient and the recording as the EDF+ header does, field
# by field, and nothing the header leaves unknown; a plain EDF header's text
# as it stands; --patient and --recorded in place of either; and each
# average's sweeps, kept and rejected; texts beyond ASCII (UTF-8 and
# Latin-1) and hostile ones as the page must show them.
#
#   bash check_identification.sh build/vexlan-report build/tests/formats/vexlan_edf_fixtures
set -u
if [[ $# -ne 2 ]]; then
  echo "usage: check_identification.sh <vexlan-report> <vexlan_edf_fixtures>" >&2
  exit 2
fi
report=$(realpath -- "$1")
fixtures=$(realpath -- "$2")
for tool in pdfinfo pdftotext; do
  if ! command -v "$tool" > /dev/null; then
    echo "$tool not installed (poppler-utils): skipped"
    exit 77
  fi
done
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vexlan-report-identity.XXXXXX") || exit 2
trap 'rm -rf -- "$scratch"' EXIT
cd -- "$scratch" || exit 2
"$fixtures" . || exit 2

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
# page1 NAME ARGUMENTS...: the report's page 1 as text, in NAME.txt
page1() {
  local name=$1
  shift
  "$report" "$@" --plot "$name.pdf" > /dev/null 2> "$name.err" || fail "$name: exit status $?: $(cat "$name.err")"
  pdftotext -f 1 -l 1 -layout "$name.pdf" "$name.txt"
}
has() {  # has NAME LABEL VALUE: the row "LABEL   VALUE" on page 1
  grep -Eq "^ *$2 {2,}$3 *\$" "$1.txt" || fail "$1: no row \"$2  $3\" on page 1"
}
lacks() {  # lacks NAME PATTERN
  grep -Eq "$2" "$1.txt" && fail "$1: page 1 shows \"$2\": $(grep -E "$2" "$1.txt")"
}

# Every field, from one EDF+ file serving both eyes.
page1 full --od identified.edf@flash --os identified.edf@+1
has full name "Haagse Harry"
has full "patient code" "MCH-0234567"
has full sex female
has full birthdate "02-AUG-1951"
has full "OD 1" "identified\.edf +02-MAR-2002 14\.05\.00 +flash, row 129 +1 +0 +O4, O3 +256 Hz"
has full equipment Telemetry03
has full technician NN
has full "admin code" "PSG-1234/2002"
lacks full '(^| )X( |$)|Haagse_Harry'

# Every page says whose it is, at its foot.
pages=$(pdfinfo full.pdf | sed -n 's/^Pages: *//p')
for ((k = 1; k <= pages; k++)); do
  pdftotext -f "$k" -l "$k" -layout full.pdf - | tail -n 3 | grep -q "^ *Haagse Harry, MCH-0234567 .*page $k of $pages" ||
    fail "full: page $k does not name the patient at its foot"
done

# Unknown fields are left out, never shown as "X".
page1 partial --od partial.edf@flash --os partial.edf@+1
has partial name "Anna Jansen"
has partial equipment "VEP lab 2"
has partial "OD 1" "partial\.edf +06-MAY-2024 08\.09\.10 +flash, row 129 .*"
lacks partial '(^| )X( |$)|patient code|sex|birthdate|technician|admin code'

# A plain EDF header: its free text as it stands.
page1 plain --od plain.edf@100 --os plain.edf@200
has plain patient "Patient 7, left eye first"
has plain recording "pattern 60', room 3"
has plain "OD 1" "plain\.edf +01\.01\.26 00\.00\.00 +100 .*"

# --patient and --recorded stand in place of the header.
page1 given --od identified.edf@flash --os identified.edf@+1 --patient "Jan de Vries, 12-MAY-1960" \
  --recorded "VEP lab 3, 24 Dec 2026"
has given patient "Jan de Vries, 12-MAY-1960"
has given recorded "VEP lab 3, 24 Dec 2026"
lacks given 'Telemetry03|Mismatch'
pdftotext -f 2 -l 2 given.pdf - | grep -q "Jan de Vries, 12-MAY-1960" || fail "given: page 2 does not name the patient at its foot"

# A patient mismatch: a notice naming every name found, and one line on
# standard error; the exit status as without it.  --patient agrees with a
# header holding its name or code, whatever the case.
mismatch() {  # mismatch NAME LINE NAMES...: the notice with each name, and LINE alone on standard error
  local name=$1 line=$2
  shift 2
  grep -q "Patient mismatch: check that every recording is this patient's" "$name.txt" || fail "$name: no notice"
  for who in "$@"; do grep -Eq "^ +$who *\$" "$name.txt" || fail "$name: the notice does not name \"$who\""; done
  [[ $(cat "$name.err") == "vexlan-report: patient mismatch: $line; check that the recordings are one patient's" ]] ||
    fail "$name: standard error is not the one line: $(cat "$name.err")"
}
mismatch given "identified.edf: Haagse Harry, MCH-0234567; --patient: Jan de Vries, 12-MAY-1960" \
  "identified\.edf: Haagse Harry, MCH-0234567" "--patient: Jan de Vries, 12-MAY-1960"
page1 mixed --od identified.edf@flash --os partial.edf@flash --os pair.edf@flash
mismatch mixed "identified.edf: Haagse Harry, MCH-0234567; partial.edf: Anna Jansen" \
  "identified\.edf: Haagse Harry, MCH-0234567" "partial\.edf: Anna Jansen"
has mixed patient "the headers name different patients: see the notice above"
has mixed equipment "Telemetry03; VEP lab 2"
pdftotext -f 2 -l 2 mixed.pdf - | grep -q "Haagse\|Jansen" && fail "mixed: a page foot names one of two patients"
for agreeing in "haagse harry" "MCH-0234567, seen 2002"; do
  page1 agrees --od identified.edf@flash --os identified.edf@+1 --patient "$agreeing"
  lacks agrees 'Mismatch|mismatch'
  [[ -s agrees.err ]] && fail "agrees: --patient \"$agreeing\": $(cat agrees.err)"
done

# Four EDF+ files, 4 x 4 pairs, a mismatch and every setting: the matrix whole on page 1.
four=(identified partial pair onsets)
arguments=()
for f in "${four[@]}"; do arguments+=(--od "$f.edf@flash"); done
for f in "${four[@]}"; do arguments+=(--os "$f.edf@+1"); done
page1 four "${arguments[@]}" --reject 100000 --channels O4,O3
grep -q "Patient mismatch" four.txt || fail "four: no notice"
grep -Eq '^ *OD \\ OS +OS 1 +OS 2 +OS 3 +OS 4 *$' four.txt || fail "four: the matrix's heads are not on page 1"
for k in 1 2 3 4; do
  grep -Eq "^ *OD $k( +-?[0-9]?\.[0-9]{2}| +F[0-9]{4}){4} *\$" four.txt || fail "four: matrix row OD $k is not on page 1"
done
grep -Eq 'rejection +--reject 100000: sweeps whose peak-to-peak exceeds 100000 \(the file.s unit\)' four.txt ||
  fail "four: --reject is not among the settings"
page1 markers --od status.bdf@1 --os status.bdf@+1 --markers Status --marker-mask 255
has markers markers "channel or column Status, mask 0xFF"
grep -Eq 'channels +right O4, left O3 *$' four.txt || fail "four: the channels are not among the settings"

# An average: the recording list says how many sweeps were kept and left out.
page1 sweeps --od pair.edf@flash#all --os pair.edf@flash#2-2 --os pair.edf@checker --reject 100000
has sweeps "OD 1" "pair\.edf +01-JAN-2026 00\.00\.00 +flash#all +3 +0 +O4, O3 +256 Hz"
has sweeps "OS 1" "pair\.edf +01-JAN-2026 00\.00\.00 +flash#2-2 +1 +0 .*"
has sweeps "OS 2" "pair\.edf +01-JAN-2026 00\.00\.00 +checker, row 129 +1 +0 .*"

# Texts beyond ASCII: UTF-8 as it stands, Latin-1 made UTF-8, each field
# and file name decided alone; on every page's foot too.
utf8_file=$'m\xc3\xbcller.edf' latin1_file=$'m\xfcller.edf'
page1 utf8 --od "$utf8_file@réponse#all" --os "$utf8_file@+1"
has utf8 name "Müller Ærø"
has utf8 more "Łódź"
has utf8 equipment "Łódź EEG"
has utf8 "OD 1" "müller\.edf .* réponse#all +2 +0 .*"
page1 latin1 --od "$latin1_file@1" --os "$latin1_file@+1" --recorded $'Ger\xe4t 3'
has latin1 patient "Müller, Ærø"
has latin1 recorded "Gerät 3"
has latin1 "OS 1" "müller\.edf .* \+1, row 257 .*"
pdftotext -f 2 -l 2 latin1.pdf - | grep -q "Müller, Ærø" || fail "latin1: page 2 does not name the patient at its foot"

# A hostile header: markup shown as text, control bytes (C0, DEL and a
# Latin-1 C1) and overrides as <U+XXXX>, right-to-left letters as they are, and the SVG
# well-formed, with no control character in it.
page1 hostile --od hostile.edf@1 --os hostile.edf@+1
has hostile name "<script>alert\('&amp;'\)</script>"
has hostile "patient code" "<U\+0001><U\+001B>\[31m<U\+007F><U\+009B>"
"$report" --od hostile.edf@1 --os hostile.edf@+1 --recorded $'\x01\x1b[2J\xe2\x80\xaeyrraH' --plot hostile.svg \
  > /dev/null 2>&1 || fail "hostile: no SVG"
if command -v xmllint > /dev/null; then
  xmllint --noout hostile.svg || fail "hostile: the SVG is not well-formed XML"
fi
LC_ALL=C grep -qP '[\x00-\x08\x0b\x0c\x0e-\x1f\x7f]|\xc2[\x80-\x9f]|\xe2\x80\xae' hostile.svg &&
  fail "hostile: a control character or an override in the SVG"
grep -q 'שלום' hostile.svg || fail "hostile: the Hebrew text is not in the SVG"
grep -q '&lt;script&gt;alert(&apos;&amp;amp;&apos;)&lt;/script&gt;' hostile.svg || fail "hostile: the markup not escaped"
grep -q '>&lt;U+0001&gt;&lt;U+001B&gt;\[2J&lt;U+202E&gt;yrraH</text>' hostile.svg ||
  fail "hostile: --recorded's control bytes and override not shown as <U+XXXX>"

((failures == 0)) && echo "identification: ok"
((failures == 0))
