#!/usr/bin/env bash
# Runs one vexlan-report case on EDF/BDF recordings and compares it byte for
# byte.
#
#   bash run_case.sh <vexlan-report> <vexlan_edf_fixtures> <case dir>
#
# The case runs in a scratch folder that holds the test recordings (written
# by vexlan_edf_fixtures: pair.edf, stress.bdf, twice.edf, fast.edf,
# slow.edf, short.edf; tests/support/edf_fixtures.h describes them) and
# every file of the case folder except these:
#   args      the arguments, one per line
#   stdout    expected standard output (missing: empty)
#   stderr    expected standard error (missing: empty)
#   status    expected exit status (missing: 0)
#   expect.N  the file N must exist afterwards with exactly these bytes
#   absent    names, one per line, that must not exist afterwards
set -u
if [[ $# -ne 3 ]]; then
  echo "usage: run_case.sh <vexlan-report> <vexlan_edf_fixtures> <case dir>" >&2
  exit 2
fi
report=$(realpath -- "$1")
fixtures=$(realpath -- "$2")
case_dir=$(realpath -- "$3")

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vexlan-edf-case.XXXXXX") || exit 2
trap 'rm -rf -- "$scratch"' EXIT
"$fixtures" "$scratch" || exit 2
for file in "$case_dir"/*; do
  case $(basename -- "$file") in
    args | stdout | stderr | status | absent | expect.*) ;;
    *) cp -- "$file" "$scratch/" ;;
  esac
done

arguments=()
if [[ -f "$case_dir/args" ]]; then
  mapfile -t arguments < "$case_dir/args"
fi
(cd -- "$scratch" && "$report" "${arguments[@]}" > "$scratch/.stdout" 2> "$scratch/.stderr")
status=$?

failed=0
compare() {  # expected-file actual-file what
  local expected=$1 actual=$2 what=$3
  if ! cmp -s -- "$expected" "$actual"; then
    echo "--- $what differs (expected, then actual):"
    cat -A -- "$expected"
    echo "---"
    cat -A -- "$actual"
    failed=1
  fi
}
empty=$scratch/.empty
: > "$empty"
for stream in stdout stderr; do
  if [[ -f "$case_dir/$stream" ]]; then
    compare "$case_dir/$stream" "$scratch/.$stream" "$stream"
  else
    compare "$empty" "$scratch/.$stream" "$stream"
  fi
done
want_status=0
[[ -f "$case_dir/status" ]] && want_status=$(< "$case_dir/status")
if [[ "$status" != "$want_status" ]]; then
  echo "--- exit status $status, expected $want_status"
  failed=1
fi
for expected in "$case_dir"/expect.*; do
  [[ -e "$expected" ]] || continue
  name=$(basename -- "$expected")
  name=${name#expect.}
  if [[ -f "$scratch/$name" ]]; then
    compare "$expected" "$scratch/$name" "file $name"
  else
    echo "--- file $name was not written"
    failed=1
  fi
done
if [[ -f "$case_dir/absent" ]]; then
  while read -r name; do
    [[ -z "$name" ]] && continue
    if [[ -e "$scratch/$name" ]]; then
      echo "--- $name exists, but must not"
      failed=1
    fi
  done < "$case_dir/absent"
fi
exit "$failed"
