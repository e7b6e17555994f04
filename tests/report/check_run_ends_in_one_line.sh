#!/usr/bin/env bash
# Under ever less memory vexlan-report either gives the very report it gives
# without a limit or ends with status 1 and one line of its own on standard
# error: memory it cannot get never kills it by a signal or leaves a
# runtime's message, and the threads it cannot start (64 asked, each with a
# stack of 8 MiB, under limits of a few hundred MiB) leave the work to those
# it has, the same report.  Without pages it needs no more than 32 MiB of
# address space: at that limit the report and an export succeed.
#
#   check_run_ends_in_one_line.sh build/vexlan-report examples
set -u
program=$(realpath -- "$1")
examples=$(realpath -- "$2")
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vexlan-limits.XXXXXX") || exit 2
trap 'rm -rf -- "$scratch"' EXIT
cp -- "$examples/od.dat" "$examples/os.dat" "$scratch/"
cd -- "$scratch" || exit 2
arguments=(--frequency 1000 --jobs 64 --od od.dat@301 --od od.dat@302 --os os.dat@301 --os os.dat@302)
"$program" "${arguments[@]}" > expected 2> err || { echo "without a limit: status $?"; cat err; exit 1; }

failed=0 fewer=0
for limit in 400000 300000 200000 150000 120000 100000 80000 60000 40000 30000 20000 10000; do
  (ulimit -v "$limit" && exec "$program" "${arguments[@]}") > out 2> err
  status=$?
  lines=$(wc -l < err)
  # Below what the loader needs for the shared libraries the program never
  # starts; smaller limits say nothing more about it.
  if [[ $status == 127 ]] && grep -q 'error while loading shared libraries' err; then
    break
  fi
  if [[ $status == 0 && $lines == 0 ]] && cmp -s out expected; then
    # 64 stacks of 8 MiB do not fit: some threads were not started.
    ((limit < 64 * 8192)) && fewer=1
  elif [[ $status == 1 && $lines == 1 ]] && grep -q '^vexlan-report: ' err; then
    :
  else
    echo "at ulimit -v $limit: status $status, standard error:"
    cat err
    diff expected out | head -5
    failed=1
  fi
done
(ulimit -v 32768 && exec "$program" "${arguments[@]}") > out 2> err
if [[ $? != 0 ]] || ! cmp -s out expected; then
  echo "at ulimit -v 32768 the report failed: $(cat err)"
  failed=1
fi
cp -- "$examples/vep.bdf" .
(ulimit -v 32768 && exec "$program" --channels O4-Fz,O3-Fz --markers Status --export avg.dat vep.bdf@1#all) \
  > out 2> err || { echo "at ulimit -v 32768 the export failed: $(cat err)"; failed=1; }
if ((fewer == 0 && failed == 0)); then
  echo "no limit left the run fewer threads than asked: the check saw nothing"
  failed=1
fi
exit $failed
