#!/usr/bin/env bash
# Page 1 names the patient and the recording as the EDF+ header does, field
# by field, and nothing the header leaves unknown; a plain EDF header's text
# as it stands; --patient and --recorded in place of either.
#
#   bash check_identification.sh build/vexlan-report build/tests/formats/vexlan_edf_fixtures
set -u
if [[ $# -ne 2 ]]; then
  echo "usage: check_identification.sh <vexlan-report> <vexlan_edf_fixtures>" >&2
  exit 2
fi
report=$(realpath -- "$1")
fixtures=$(realpath -- "$2")
if ! command -v pdftotext > /dev/null; then
  echo "pdftotext not installed (poppler-utils): skipped"
  exit 77
fi
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vexlan-report-identity.XXXXXX") || exit 2
trap 'rm -rf -- "$scratch"' EXIT
cd -- "$scratch" || exit 2
"$fixtures" . || exit 2
if ! "$report" --od identified.edf@flash --os identified.edf@+1 --plot probe.pdf > /dev/null 2> probe.err; then
  if grep -q "not available" probe.err; then
    echo "this build renders no PDF (no librsvg and cairo): skipped"
    exit 77
  fi
fi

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
has full started "02-MAR-2002 14\.05\.00"
has full equipment Telemetry03
has full technician NN
has full "admin code" "PSG-1234/2002"
lacks full '(^| )X( |$)|Haagse_Harry'

# Unknown fields are left out, never shown as "X".
page1 partial --od partial.edf@flash --os partial.edf@+1
has partial name "Anna Jansen"
has partial equipment "VEP lab 2"
has partial started "06-MAY-2024 08\.09\.10"
lacks partial '(^| )X( |$)|patient code|sex|birthdate|technician|admin code'

# A plain EDF header: its free text as it stands.
page1 plain --od plain.edf@100 --os plain.edf@200
has plain patient "Patient 7, left eye first"
has plain recording "pattern 60', room 3"
has plain started "01\.01\.26 00\.00\.00"

# --patient and --recorded stand in place of the header.
page1 given --od identified.edf@flash --os identified.edf@+1 --patient "Jan de Vries, 12-MAY-1960" \
  --recorded "VEP lab 3, 24 Dec 2026"
has given patient "Jan de Vries, 12-MAY-1960"
has given recorded "VEP lab 3, 24 Dec 2026"
lacks given 'Haagse|Telemetry03|MCH-0234567'

# Files that name the patient differently: each file's own, and a warning.
page1 mixed --od identified.edf@flash --os partial.edf@flash
has mixed file identified.edf
has mixed file partial.edf
grep -q "name the patient differently" mixed.txt || fail "mixed: no warning that the files name different patients"

((failures == 0)) && echo "identification: ok"
((failures == 0))
