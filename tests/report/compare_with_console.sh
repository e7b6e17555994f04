#!/usr/bin/env bash
# Runs every pair of fresh_session/* (and the example recordings) through the
# console program, with the dialogue typed on standard input, and through
# vexlan-report, and checks that both end alike: the same two-decimal field,
# or the same error number, message and file, and a matching exit status.
#
#   bash compare_with_console.sh build/vexlan-report build/vexlan tests/report/fresh_session examples
#
# A case folder holds its data files and "pair": frequency, OD file, OD row,
# OS file, OS row.
set -u
if [[ $# -ne 4 ]]; then
  echo "usage: compare_with_console.sh <vexlan-report> <vexlan> <cases dir> <examples dir>" >&2
  exit 2
fi
report=$(realpath -- "$1")
console=$(realpath -- "$2")
cases_dir=$(realpath -- "$3")
examples_dir=$(realpath -- "$4")

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vexlan-report-compare.XXXXXX") || exit 2
trap 'rm -rf -- "$scratch"' EXIT
mkdir -p -- "$scratch/examples"
cp -- "$examples_dir/od.dat" "$examples_dir/os.dat" "$scratch/examples/"
echo "1000 od.dat 301 os.dat 301" > "$scratch/examples/pair"

failures=0
checked=0
for case_dir in "$cases_dir"/*/ "$scratch/examples/"; do
  name=$(basename -- "$case_dir")
  work="$scratch/work-$name"
  cp -a -- "$case_dir" "$work"
  read -r frequency od_file od_row os_file os_row < "$work/pair"

  printf '1\n%s\n%s\n%s\n2\n%s\n%s\n3\n' "$frequency" "$od_file" "$od_row" "$os_file" "$os_row" |
    (cd -- "$work" && timeout 30 "$console" > console.out 2> console.err)
  console_status=$?
  (cd -- "$work" && timeout 30 "$report" --csv --frequency "$frequency" --od "$od_file@$od_row" \
     --os "$os_file@$os_row" > report.out 2> report.err)
  report_status=$?

  # The console's verdict: its result field, or its stop's number, message and unit.
  expected=$(tr -d '\r' < "$work/console.out" | sed -n 's/^vexlan coefficient is \(.....\)$/ok|\1/p')
  if [[ -z "$expected" ]]; then
    expected=$(tr -d '\r' < "$work/console.err" | awk '
      /^run-time error / { code = substr($3, 1, 5); unit = ""
                           if (match($0, /\(.*\)$/)) unit = substr($0, RSTART + 1, RLENGTH - 2) }
      /^- / { print "error|" code "|" substr($0, 3) "|" unit }')
  fi
  # The report's: field 7, or fields 8 to 10 of its one CSV line.
  actual=$(awk -F, 'NR == 2 {
      gsub(/"/, "", $7)
      if ($5 != "") print "ok|" $7; else print "error|" $8 "|" $9 "|" $10 }' "$work/report.out")

  if [[ "$expected" == ok* ]]; then want_status=0; else want_status=1; fi
  checked=$((checked + 1))
  if [[ -z "$expected" || "$expected" != "$actual" || "$report_status" != "$want_status" ]]; then
    echo "FAIL [$name]: console '$expected' (status $console_status), report '$actual' (status $report_status)"
    sed 's/^/  report stderr: /' "$work/report.err"
    failures=$((failures + 1))
  else
    echo "ok   [$name]: $actual"
  fi
done
echo "$checked pairs compared, $failures differ"
((failures == 0))
