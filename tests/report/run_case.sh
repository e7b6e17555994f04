#!/usr/bin/env bash
# Runs one vexlan-report case and compares every byte.
#
#   bash run_case.sh build/vexlan-report tests/report/cases/examples_json examples
#
# A case folder holds:
#   args           the command-line arguments, one a line
#   files/         optional, copied into a fresh working directory
#   with_examples  optional: examples/od.dat and examples/os.dat are copied in too
#   needs_json     optional: skipped (status 77) when the build has no --json
#   stdout         expected standard output
#   stderr         expected standard error (absent: must be empty)
#   status         expected exit status, as text
#   created        optional, names (one a line) of the files the run must
#                  write (the plot); nothing else may appear, and every given
#                  file must be byte-identical with an unchanged mtime after
#                  the run
set -u
if [[ $# -ne 3 ]]; then
  echo "usage: run_case.sh <vexlan-report binary> <case dir> <examples dir>" >&2
  exit 2
fi
program=$(realpath -- "$1")
case_dir=$(realpath -- "$2")
examples_dir=$(realpath -- "$3")
case_name=$(basename -- "$case_dir")

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vexlan-report-case.XXXXXX") || exit 2
trap 'rm -rf -- "$scratch"' EXIT
work="$scratch/work"
given="$scratch/given"
mkdir -p -- "$work" "$given" "$scratch/out"

failures=0
fail() {
  echo "FAIL [$case_name]: $*"
  failures=$((failures + 1))
}
show_difference() {
  echo "---- [$case_name] $1: expected (<) / actual (>) ----"
  diff <(LC_ALL=C sed -n 'l 0' -- "$2") <(LC_ALL=C sed -n 'l 0' -- "$3") | head -n 60
  echo "---- end of $1 ----"
}

if [[ -f "$case_dir/needs_json" ]]; then
  (cd -- "$scratch/out" && "$program" --json --frequency 1000 --od a@1 --os b@1 > /dev/null 2>&1)
  if [[ $? == 2 ]]; then
    echo "this build has no --json: skipped"
    exit 77
  fi
fi

[[ -d "$case_dir/files" ]] && cp -a -- "$case_dir/files/." "$given/"
[[ -f "$case_dir/with_examples" ]] && cp -a -- "$examples_dir/od.dat" "$examples_dir/os.dat" "$given/"
cp -a -- "$given/." "$work/"
declare -A given_mtime=()
while IFS= read -r -d '' path; do
  given_mtime["${path#./}"]=$(cd -- "$work" && stat -c %y -- "$path")
done < <(cd -- "$given" && find . -type f -print0)

arguments=()
[[ -f "$case_dir/args" ]] && mapfile -t arguments < "$case_dir/args"
(cd -- "$work" && exec timeout 30 "$program" "${arguments[@]}") \
  < /dev/null > "$scratch/out/stdout" 2> "$scratch/out/stderr"
actual_status=$?

expected_status=$(tr -d ' \t\r\n' < "$case_dir/status")
[[ "$actual_status" == "$expected_status" ]] || fail "exit status $actual_status, expected $expected_status"
if ! cmp -s -- "$case_dir/stdout" "$scratch/out/stdout"; then
  fail "standard output differs"
  show_difference stdout "$case_dir/stdout" "$scratch/out/stdout"
fi
expected_stderr="$case_dir/stderr"
[[ -f "$expected_stderr" ]] || expected_stderr=/dev/null
if ! cmp -s -- "$expected_stderr" "$scratch/out/stderr"; then
  fail "standard error differs"
  show_difference stderr "$expected_stderr" "$scratch/out/stderr"
fi

for path in "${!given_mtime[@]}"; do
  if [[ ! -f "$work/$path" ]]; then
    fail "file $path is gone"
  elif ! cmp -s -- "$given/$path" "$work/$path"; then
    fail "file $path was changed"
  elif [[ "$(cd -- "$work" && stat -c %y -- "$path")" != "${given_mtime[$path]}" ]]; then
    fail "file $path has a new modification time"
  fi
done
declare -A allowed=()
if [[ -f "$case_dir/created" ]]; then
  while IFS= read -r name || [[ -n "$name" ]]; do
    [[ -z "$name" ]] && continue
    allowed["$name"]=1
    [[ -s "$work/$name" ]] || fail "expected file $name was not written"
  done < "$case_dir/created"
fi
while IFS= read -r -d '' path; do
  path=${path#./}
  [[ -n "${given_mtime[$path]+set}" || -n "${allowed[$path]+set}" ]] && continue
  [[ -d "$work/$path" && -d "$given/$path" ]] && continue
  fail "unexpected file $path appeared"
done < <(cd -- "$work" && find . -mindepth 1 -print0)

((failures == 0))
