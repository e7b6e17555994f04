#!/usr/bin/env bash
# One recording pair, three ways, the same coefficient: vexlan-report on the
# EDF/BDF files; vexlan, with the dialogue typed, on their exports; and
# vexlan-report on the exports.  Also checks that each export prints the row
# the report resolved, and holds rows 1 to the end of the window.  The
# synthetic pairs include derived channels with stimuli from a Status
# channel, and the example session as BrainVision (examples/vep.vhdr).
#
#   bash same_bits_through_the_export.sh <vexlan-report> <vexlan> <vexlan_edf_fixtures> [<real recordings>]
#
# vexlan shows only its two-decimal field, so that is what it is compared
# on; the two reports are compared on coefficient_bits.  Without a fourth
# argument the pairs are the synthetic fixtures'; with the real recordings'
# folder they are theirs (N170 as BDF+, P300 as EDF+), and the N170 text
# file at the same rows gives the same bits as well: the BDF+ file holds its
# very values.  A folder without them is a skip (status 77).
set -u
if [[ $# -lt 3 || $# -gt 4 ]]; then
  echo "usage: same_bits_through_the_export.sh <vexlan-report> <vexlan> <vexlan_edf_fixtures> [<real recordings>]" >&2
  exit 2
fi
examples=$(realpath -- "$(dirname -- "$0")/../../examples")
report=$(realpath -- "$1")
console=$(realpath -- "$2")
fixtures=$(realpath -- "$3")
real=${4:-}

n170_text=N170_subject2_session1_data_2018-04-15-21.18.48_TP10_TP9.txt
if [[ $# == 4 && ! -f $real/$n170_text ]]; then
  echo "SKIP: the real recordings are missing: $real (VEXLAN_REAL_RECORDINGS)"
  exit 77
fi
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vexlan-edf-bits.XXXXXX") || exit 2
trap 'rm -rf -- "$scratch"' EXIT
if [[ $# == 4 ]]; then
  real=$(realpath -- "$real")
  "$fixtures" "$scratch" "$real" || exit 2
else
  "$fixtures" "$scratch" || exit 2
fi
cd -- "$scratch" || exit 2

failures=0
fail() {
  echo "FAIL [$case_name]: $*"
  failures=$((failures + 1))
}

# field N of the report's one CSV line (after the header)
csv_field() { awk -F, -v n="$2" 'NR == 2 { gsub(/"/, "", $n); print $n }' "$1"; }

# check_pair NAME CHANNELS OD OS [TEXT-FILE]: OD and OS are FILE@STIMULUS,
# read with the options of the array `reading` as well.
# `rate` is the recordings' sample rate, `window` the samples of its window.
reading=()
rate=256
window=76
check_pair() {
  case_name=$1
  local channels=$2 od=$3 os=$4 text_file=${5:-}
  rm -f -- od.dat os.dat
  "$report" --csv --channels "$channels" "${reading[@]}" --od "$od" --os "$os" > edf.csv 2> edf.err ||
    { fail "report on the recordings: $(cat edf.err)"; return; }
  local od_row os_row bits field
  od_row=$(csv_field edf.csv 2)
  os_row=$(csv_field edf.csv 4)
  bits=$(csv_field edf.csv 6)
  field=$(csv_field edf.csv 7)
  [[ -n "$bits" ]] || { fail "no coefficient: $(cat edf.csv)"; return; }

  local eye arg out row lines
  for eye in od os; do
    if [[ $eye == od ]]; then arg=$od; row=$od_row; else arg=$os; row=$os_row; fi
    "$report" --channels "$channels" "${reading[@]}" --export "$eye.dat" "$arg" > export.out 2> export.err ||
      { fail "export of $arg: $(cat export.err)"; return; }
    out=$(sed -n 's/^stimulus row: //p' export.out)
    [[ "$out" == "$row" ]] || fail "export of $arg prints row '$out', the report shows $row"
    lines=$(wc -l < "$eye.dat")
    [[ "$lines" == $((row + window - 1)) ]] || fail "$eye.dat has $lines rows, not $((row + window - 1))"
  done

  # vexlan: continue, frequency, OD name and row, other file, OS name and row, exit.
  printf '1\n%s\nod.dat\n%s\n2\nos.dat\n%s\n3\n' "$rate" "$od_row" "$os_row" | timeout 30 "$console" > console.out 2> console.err
  local console_field
  console_field=$(tr -d '\r' < console.out | sed -n 's/^vexlan coefficient is \(.....\)$/\1/p')
  [[ "$console_field" == "$field" ]] || fail "vexlan on the exports shows '$console_field', the report '$field'"

  "$report" --csv --frequency "$rate" --od "od.dat@$od_row" --os "os.dat@$os_row" > export.csv 2> export.err
  [[ "$(csv_field export.csv 6)" == "$bits" ]] ||
    fail "the report on the exports gives $(csv_field export.csv 6), on the recordings $bits"

  if [[ -n "$text_file" ]]; then
    "$report" --csv --frequency 256 --od "$text_file@$od_row" --os "$text_file@$os_row" > text.csv 2> text.err
    [[ "$(csv_field text.csv 6)" == "$bits" ]] ||
      fail "the text file gives $(csv_field text.csv 6), the recording $bits"
  fi
  echo "ok [$case_name]: rows $od_row and $os_row, $bits ($field)"
}

if [[ -z $real ]]; then
  check_pair annotations O4,O3 pair.edf@flash#2 "stress.bdf@pattern reversal"
  check_pair time_and_first_sample O4,O3 pair.edf@+1.0039 pair.edf@noise
  check_pair row_and_last_annotation O4,O3 stress.bdf@193 pair.edf@flash#3
  # Derived channels against the common reference, stimuli from the Status channel.
  reading=(--markers Status)
  check_pair derived_channels_and_status_codes O4-Fz,O3-Fz status.bdf@11#2 status.bdf@22#1
  reading=()
  # The example session as BrainVision, its markers by description and by
  # type and description.
  cp -- "$examples"/vep.vhdr "$examples"/vep.vmrk "$examples"/vep.eeg .
  rate=1000 window=300
  check_pair brainvision_markers O4-Fz,O3-Fz "vep.vhdr@S  1" "vep.vhdr@Stimulus/S  2#1"
  check_pair brainvision_rows O4,O3 vep.vhdr@301 vep.vhdr@1501
  rate=256 window=76
else
  check_pair n170_first_face_and_house TP10,TP9 n170.bdf@face n170.bdf@house "$real/$n170_text"
  check_pair n170_late_stimuli TP10,TP9 n170.bdf@face#90 n170.bdf@house#80 "$real/$n170_text"
  check_pair p300_target_and_standard TP10,TP9 p300.edf@target p300.edf@standard#2
  check_pair p300_by_time TP10,TP9 p300.edf@+30 p300.edf@+59
fi

if [[ $failures -gt 0 ]]; then
  echo "$failures failure(s)"
  exit 1
fi
