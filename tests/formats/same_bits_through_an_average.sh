#!/usr/bin/env bash
# Averages of many sweeps, the same coefficient every way: vexlan-report on
# the averaged recordings; vexlan, with the dialogue typed, on the exports
# of the averages (stimulus at row 1); vexlan-report on those exports; and,
# with the real recordings, the N170 headset's CSV table (markers 1 and 2)
# against the BDF+ file written from its values.  Also: the same report for
# --jobs 1 and --jobs 8.
#
#   bash same_bits_through_an_average.sh <vexlan-report> <vexlan> <vexlan_edf_fixtures> [<real recordings>]
#
# Without a fourth argument the averages are the synthetic fixtures'; with
# the real recordings' folder they are theirs.  A folder without them is a
# skip (status 77).
set -u
if [[ $# -lt 3 || $# -gt 4 ]]; then
  echo "usage: same_bits_through_an_average.sh <vexlan-report> <vexlan> <vexlan_edf_fixtures> [<real recordings>]" >&2
  exit 2
fi
report=$(realpath -- "$1")
console=$(realpath -- "$2")
fixtures=$(realpath -- "$3")
real=${4:-}

n170_csv=N170_subject2_session1_data_2018-04-15-21.18.48.csv
if [[ $# == 4 && ! -f $real/$n170_csv ]]; then
  echo "SKIP: the real recordings are missing: $real (VEXLAN_REAL_RECORDINGS)"
  exit 77
fi
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vexlan-average-bits.XXXXXX") || exit 2
trap 'rm -rf -- "$scratch"' EXIT
if [[ $# == 4 ]]; then
  "$fixtures" "$scratch" "$real" || exit 2
  cp -- "$real/$n170_csv" "$scratch/n170.csv"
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

# check_average NAME OPTIONS OD OS: OPTIONS one word of comma-separated
# options ("--channels=TP10,TP9"), OD and OS FILE@STIMULUS naming sweeps.
check_average() {
  case_name=$1
  local -a options
  read -r -a options <<< "$2"
  local od=$3 os=$4
  rm -f -- od.dat os.dat
  "$report" --csv "${options[@]}" --od "$od" --os "$os" > average.csv 2> average.err ||
    { fail "report on the recordings: $(cat average.err)"; return; }
  local bits field
  bits=$(csv_field average.csv 6)
  field=$(csv_field average.csv 7)
  [[ -n "$bits" ]] || { fail "no coefficient: $(cat average.csv)"; return; }

  local eye arg lines
  for eye in od os; do
    if [[ $eye == od ]]; then arg=$od; else arg=$os; fi
    "$report" "${options[@]}" --export "$eye.dat" "$arg" > export.out 2> export.err ||
      { fail "export of $arg: $(cat export.err)"; return; }
    [[ "$(sed -n 's/^stimulus row: //p' export.out)" == 1 ]] || fail "export of $arg: $(cat export.out)"
    lines=$(wc -l < "$eye.dat")
    [[ "$lines" == 76 ]] || fail "$eye.dat has $lines rows, not the 76 of the window"
  done

  printf '1\n256\nod.dat\n1\n2\nos.dat\n1\n3\n' | timeout 30 "$console" > console.out 2> console.err
  local console_field
  console_field=$(tr -d '\r' < console.out | sed -n 's/^vexlan coefficient is \(.....\)$/\1/p')
  [[ "$console_field" == "$field" ]] || fail "vexlan on the exports shows '$console_field', the report '$field'"

  "$report" --csv --frequency 256 --od od.dat@1 --os os.dat@1 > export.csv 2> export.err
  [[ "$(csv_field export.csv 6)" == "$bits" ]] ||
    fail "the report on the exports gives $(csv_field export.csv 6), on the recordings $bits"
  echo "ok [$case_name]: $bits ($field)"
}

if [[ -n $real ]]; then
  check_average n170_bdf "--channels=TP10,TP9" n170.bdf@face#all n170.bdf@house#all
  check_average n170_csv "--channels=TP10,TP9 --markers=Marker0 --frequency=256" n170.csv@2#all n170.csv@1#all
  check_average p300_rejected "--channels=TP10,TP9 --reject=150" p300.edf@target#all p300.edf@standard#1-20

  case_name=n170_csv_against_bdf
  "$report" --csv --channels TP10,TP9 --od n170.bdf@face#all --od n170.bdf@house#5-60 \
    --os n170.bdf@house#all --os n170.bdf@face#1-50 > bdf.csv 2> bdf.err
  "$report" --csv --channels TP10,TP9 --frequency 256 --markers Marker0 --od n170.csv@2#all \
    --od n170.csv@1#5-60 --os n170.csv@1#all --os n170.csv@2#1-50 > csv.csv 2> csv.err
  # The coefficients' bits and the counts; the names differ.
  cut -d, -f5,6,13,14,16,17 bdf.csv > bdf.bits
  cut -d, -f5,6,13,14,16,17 csv.csv > csv.bits
  if cmp -s bdf.bits csv.bits && [[ $(wc -l < bdf.bits) == 5 ]]; then
    echo "ok [$case_name]: $(tail -n +2 bdf.bits | tr '\n' ' ')"
  else
    fail "the CSV table and the BDF+ file differ: $(cat bdf.bits csv.bits bdf.err csv.err)"
  fi
else
  check_average flash_all "--channels=O4,O3" pair.edf@flash#all pair.edf@flash#2-3
  check_average rows_and_rejection "--reject=485" pair.edf@1,100,200,300 "stress.bdf@pattern reversal#all"

  case_name=jobs_1_and_8
  arguments=(--channels O4,O3 --reject 485 --od pair.edf@flash#all --od pair.edf@1,50,100,150,200
             --od pair.edf@flash --os pair.edf@flash#1-2 --os "stress.bdf@pattern reversal#all"
             --os pair.edf@600,700)
  for jobs in 1 8; do
    for form in "" --csv --json; do
      "$report" "${arguments[@]}" $form --jobs "$jobs" > "jobs-$jobs$form.out" 2> "jobs-$jobs$form.err"
      echo "status $?" >> "jobs-$jobs$form.err"
    done
  done
  for form in "" --csv --json; do
    cmp -s "jobs-1$form.out" "jobs-8$form.out" && cmp -s "jobs-1$form.err" "jobs-8$form.err" ||
      fail "--jobs 1 and 8 differ ${form:-(table)}"
  done
  grep -q F6602 jobs-1.out || fail "the window past the end is not in the report: $(cat jobs-1.out)"
  echo "ok [$case_name]"
fi

if [[ $failures -gt 0 ]]; then
  echo "$failures failure(s)"
  exit 1
fi
