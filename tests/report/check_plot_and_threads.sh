#!/usr/bin/env bash
# The SVG pages and the threads, on the example recordings plus a file whose
# name needs escaping and a file that does not exist:
#   - the page is well-formed XML (xmllint, from libxml2-utils) and holds one
#     panel per recording and one per pair;
#   - the missing file is reported, not created, and the exit status is 1;
#   - one thread and several give the same report and the same page.
#
#   bash check_plot_and_threads.sh build/vexlan-report examples
set -u
if [[ $# -ne 2 ]]; then
  echo "usage: check_plot_and_threads.sh <vexlan-report> <examples dir>" >&2
  exit 2
fi
report=$(realpath -- "$1")
examples_dir=$(realpath -- "$2")
if ! command -v xmllint > /dev/null; then
  echo "xmllint not installed (libxml2-utils): skipped"
  exit 77
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vexlan-report-plot.XXXXXX") || exit 2
trap 'rm -rf -- "$scratch"' EXIT
cd -- "$scratch" || exit 2
cp -- "$examples_dir/od.dat" "$examples_dir/os.dat" .
awkward=$'a&b <c> "d" \xff.dat'
cp -- od.dat "$awkward"

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

arguments=(--frequency 1000 --od od.dat@301 --od "$awkward@311" --os os.dat@301 --os os.dat@291
           --os missing.dat@301)
for jobs in 1 6; do
  "$report" "${arguments[@]}" --csv --plot "page-$jobs.svg" --jobs "$jobs" > "report-$jobs.csv" 2> "report-$jobs.err"
  status=$?
  [[ $status == 1 ]] || fail "--jobs $jobs: exit status $status, expected 1"
done
[[ -e missing.dat ]] && fail "the missing data file was created"
grep -q "F6416" report-1.err || fail "the missing file is not reported on standard error"
cmp -s report-1.csv report-6.csv || fail "the report differs between 1 and 6 threads"
cmp -s report-1.err report-6.err || fail "the messages differ between 1 and 6 threads"
cmp -s page-1.svg page-6.svg || fail "the page differs between 1 and 6 threads"

if ! xmllint --noout page-1.svg; then
  fail "the page is not well-formed XML"
else
  count() { xmllint --xpath "count(//*[local-name()='g'][@class='$1'])" page-1.svg; }
  [[ $(count "panel recording") == 5 ]] || fail "$(count "panel recording") recording panels, expected 5"
  [[ $(count "panel pair") == 6 ]] || fail "$(count "panel pair") pair panels, expected 6"
  titles=$(xmllint --xpath "//*[local-name()='g'][@class='panel pair']/*[local-name()='text'][1]/text()" page-1.svg)
  grep -q "coefficient -.68 (-0.6800189)" <<< "$titles" || fail "no pair title shows the coefficient: $titles"
  grep -q "time from the stimulus (ms)" page-1.svg || fail "no time axis label"
fi

((failures == 0)) && echo "plot and threads: ok"
((failures == 0))
