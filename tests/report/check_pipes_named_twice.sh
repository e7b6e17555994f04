#!/usr/bin/env bash
# A pipe, FIFO or device gives its rows once.  Named at two rows it is a
# usage error; named at one row under several names (/dev/stdin, /dev/fd/0)
# it is read once and serves them all, with the bits of the same rows read
# from a file, whatever the number of threads.
#
#   bash check_pipes_named_twice.sh build/vexlan-report examples
set -u
if [[ $# -ne 2 ]]; then
  echo "usage: check_pipes_named_twice.sh <vexlan-report> <examples dir>" >&2
  exit 2
fi
report=$(realpath -- "$1")
examples_dir=$(realpath -- "$2")
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vexlan-report-pipes.XXXXXX") || exit 2
trap 'rm -rf -- "$scratch"' EXIT
cd -- "$scratch" || exit 2
cp -- "$examples_dir/od.dat" "$examples_dir/os.dat" .

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Two rows of one pipe, one of them through another name; and of a FIFO
# (refused before anything opens it, so no writer is needed).
mkfifo fifo
refusals=(
  "--od /dev/stdin@301 --od /dev/stdin@291 --os os.dat@301"
  "--od /dev/stdin@301 --os /dev/fd/0@291"
  "--od fifo@301 --os fifo@1"
)
expected=(
  "vexlan-report: '/dev/stdin@301' and '/dev/stdin@291' read the same pipe or device, which gives its rows only once (see vexlan-report --help)"
  "vexlan-report: '/dev/stdin@301' and '/dev/fd/0@291' read the same pipe or device, which gives its rows only once (see vexlan-report --help)"
  "vexlan-report: 'fifo@301' and 'fifo@1' read the same pipe or device, which gives its rows only once (see vexlan-report --help)"
)
for i in "${!refusals[@]}"; do
  # shellcheck disable=SC2086  # the arguments hold no blanks
  cat od.dat | "$report" --frequency 1000 ${refusals[i]} > /dev/null 2> message
  status=${PIPESTATUS[1]}
  message=$(< message)
  [[ $status == 2 ]] || fail "${refusals[i]}: exit status $status, expected 2"
  [[ $message == "${expected[i]}" ]] || fail "${refusals[i]}: message '$message'"
done

# One row under two names, on both eyes: the coefficients of the file itself.
"$report" --frequency 1000 --od od.dat@301 --od od.dat@301 --os od.dat@301 --os os.dat@301 --csv |
  cut -d, -f5- > from-file.csv
for jobs in 1 4; do
  cat od.dat | "$report" --frequency 1000 --od /dev/stdin@301 --od /dev/fd/0@301 --os /dev/stdin@301 \
    --os os.dat@301 --csv --jobs "$jobs" > "from-pipe-$jobs.csv" 2> "from-pipe-$jobs.err"
  status=${PIPESTATUS[1]}
  [[ $status == 0 ]] || fail "--jobs $jobs: exit status $status: $(cat "from-pipe-$jobs.err")"
  cut -d, -f5- "from-pipe-$jobs.csv" | cmp -s - from-file.csv ||
    fail "--jobs $jobs: the pipe's coefficients differ from the file's"
done

((failures == 0))
