#!/usr/bin/env bash
# Every output of vexlan-report is whole or absent, whatever its
# surroundings refuse: under a file-size limit (ulimit -f) the export, each
# page format and a table or JSON redirected to a file end in one line and
# status 1, no file left under a final name and no temporary beside it; with
# standard output closed or full after a complete export the line says the
# export is complete.  One file descriptor beyond the standard three
# (ulimit -n 4) is enough for the whole report and the export, as the files
# are read one at a time (with none, -n 3, the dynamic loader cannot open
# the C++ runtime and no program starts).
#
# The console program, given as the third argument, under the same limits:
# its session's screens as without them, and with standard output full or
# closed its stop (status 1, its run-time error on standard error).
#
#   check_outputs_under_limits.sh build/vexlan-report examples [build/vexlan]
set -u
program=$(realpath -- "$1")
examples=$(realpath -- "$2")
console=${3:+$(realpath -- "$3")}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vexlan-outputs.XXXXXX") || exit 2
trap 'rm -rf -- "$scratch"' EXIT
cd -- "$scratch" || exit 2
cp -- "$examples/od.dat" "$examples/os.dat" "$examples/vep.bdf" .
report=(--frequency 1000 --od od.dat@301 --os os.dat@301)
export=(--channels O4-Fz,O3-Fz --markers Status --export out.dat vep.bdf@1#1)
pages=$("$program" --help | grep -q 'OUT.pdf' && echo yes)

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
# ends NAME STATUS PATTERN: the last run's status and its one line on standard error
ends() {
  [[ $status == "$2" ]] || fail "$1: status $status, expected $2"
  [[ $(wc -l < err) == 1 ]] && grep -Eq "^vexlan-report: $3" err || fail "$1: standard error: $(cat err)"
}
# only NAME FILE...: the folder holds these files and the inputs, no other
only() {
  local name=$1
  shift
  local left
  left=$(ls -A | grep -Ev '^(od\.dat|os\.dat|vep\.bdf|err|stdout)$' | tr '\n' ' ')
  [[ "$left" == "$*${*:+ }" ]] || fail "$name: files left: \"$left\", expected \"$*\""
}
# run LIMIT ARGUMENTS...: the program under ulimit -f LIMIT (blocks of 512
# bytes); its standard error through a pipe, which the limit does not bound
run() {
  local limit=$1
  shift
  { (ulimit -f "$limit" && exec "$program" "$@" > stdout) 2>&1 1>&3 | cat > err; } 3>&1
  status=${PIPESTATUS[0]}
}

# The export: 600 rows are 12 kB, past a limit of 4 blocks.
run 4 "${export[@]}"
ends "export under ulimit -f" 1 "out\.dat: cannot be written \(File too large\)"
only "export under ulimit -f"
run unlimited "${export[@]}"
[[ $status == 0 && -s out.dat ]] || fail "the export after a failed one: status $status: $(cat err)"
rm -f out.dat

# Each page format.
if [[ -n $pages ]]; then
  for plot in page.pdf page.png page.svg; do
    run 20 "${report[@]}" --plot "$plot"
    ends "--plot $plot under ulimit -f" 1 "cannot write the plot .*File too large"
    only "--plot $plot under ulimit -f"
  done
fi

# A table and JSON to a file: the limit falls on standard output.
for format in "" --csv; do
  { (ulimit -f 0 && exec "$program" "${report[@]}" $format > report.txt) 2>&1 | cat > err; }
  status=${PIPESTATUS[0]}
  ends "report ${format:-table} to a file under ulimit -f 0" 1 "cannot write the report: File too large"
  rm -f report.txt
done

# Standard output closed, or full, after the export is whole.
for stream in closed full; do
  if [[ $stream == closed ]]; then
    "$program" "${export[@]}" >&- 2> err
  else
    "$program" "${export[@]}" > /dev/full 2> err
  fi
  status=$?
  ends "export with standard output $stream" 1 "cannot write to standard output: .*; the export out\.dat is complete"
  only "export with standard output $stream" out.dat
  rm -f out.dat
done

# One file descriptor beyond the standard three; any the test was started
# with closed first.  (A sanitizer's runtime needs descriptors of its own to
# look at the process's mappings, so sanitized builds leave this out.)
one_spare() {
  local fd
  for fd in $(ls /proc/$BASHPID/fd); do
    ((fd > 2)) && eval "exec $fd>&-"
  done 2> /dev/null
  ulimit -n 4 && exec "$program" "$@"
}
if [[ -z ${VEXLAN_SANITIZED:-} ]]; then
  "$program" "${report[@]}" --jobs 4 > expected 2> err
  (one_spare "${report[@]}" --jobs 4) > stdout 2> err
  status=$?
  [[ $status == 0 ]] && cmp -s stdout expected || fail "ulimit -n 4: status $status: $(cat err)"
  (one_spare "${export[@]}") > stdout 2> err
  status=$?
  [[ $status == 0 && -s out.dat ]] || fail "export under ulimit -n 4: status $status: $(cat err)"
  rm -f out.dat expected
fi

if [[ -n $console ]]; then
  session=$'1\n1000\nod.dat\n301\n2\nos.dat\n301\n3\n'
  "$console" <<< "$session" > expected 2> err || fail "the console without limits: status $?"
  # A sanitizer's shadow memory does not fit a limit of address space.
  limits=("-f 0")
  [[ -z ${VEXLAN_SANITIZED:-} ]] && limits+=("-v 32768")
  for limit in "${limits[@]}"; do
    { (ulimit $limit && exec "$console" <<< "$session") 2>&1 | cat > stdout; }
    status=${PIPESTATUS[0]}
    [[ $status == 0 ]] && cmp -s stdout expected || fail "the console under ulimit $limit: status $status"
  done
  if [[ -z ${VEXLAN_SANITIZED:-} ]]; then
    (one_spare_console() {
      local fd
      for fd in $(ls /proc/$BASHPID/fd); do ((fd > 2)) && eval "exec $fd>&-"; done 2> /dev/null
      ulimit -n 4 && exec "$console"
    }; one_spare_console <<< "$session") > stdout 2> err
    status=$?
    [[ $status == 0 ]] && cmp -s stdout expected || fail "the console under ulimit -n 4: status $status: $(cat err)"
  fi
  for stream in full closed; do
    if [[ $stream == full ]]; then
      "$console" <<< "$session" > /dev/full 2> err
    else
      "$console" <<< "$session" >&- 2> err
    fi
    status=$?
    [[ $status == 1 ]] && grep -q "^run-time error F642[12]: WRITE(CON)" err ||
      fail "the console with standard output $stream: status $status: $(cat err)"
  done
  rm -f stdout expected err
fi

if [[ $failures -ne 0 ]]; then
  echo "$failures failures"
  exit 1
fi
echo "outputs under limits: whole or absent"
