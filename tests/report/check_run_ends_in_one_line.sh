#!/usr/bin/env bash
# Under ever less memory vexlan-report either finishes or ends with status 1
# and one line of its own on standard error: a thread it cannot start or
# memory it cannot get never kills it by a signal or leaves a runtime's
# message.
#
#   check_run_ends_in_one_line.sh build/vexlan-report examples
set -u
program=$(realpath -- "$1")
examples=$(realpath -- "$2")
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vexlan-limits.XXXXXX") || exit 2
trap 'rm -rf -- "$scratch"' EXIT
cp -- "$examples/od.dat" "$examples/os.dat" "$scratch/"
cd -- "$scratch" || exit 2

failed=0 ended=0
for limit in 400000 300000 200000 150000 120000 100000 80000 60000 40000 30000 20000 10000; do
  (ulimit -v "$limit" && exec "$program" --frequency 1000 --jobs 4 --od od.dat@301 --od od.dat@302 \
     --os os.dat@301 --os os.dat@302) > out 2> err
  status=$?
  lines=$(wc -l < err)
  # Below what the loader needs for the shared libraries the program never
  # starts; smaller limits say nothing more about it.
  if [[ $status == 127 ]] && grep -q 'error while loading shared libraries' err; then
    break
  fi
  if [[ $status == 0 && $lines == 0 ]]; then
    continue
  elif [[ $status == 1 && $lines == 1 ]] && grep -q '^vexlan-report: ' err; then
    ended=1
  else
    echo "at ulimit -v $limit: status $status, standard error:"
    cat err
    failed=1
  fi
done
# The smallest limits must have ended a run, or nothing was tried.
if ((ended == 0 && failed == 0)); then
  echo "no limit made the run fail: the check saw nothing"
  failed=1
fi
exit $failed
