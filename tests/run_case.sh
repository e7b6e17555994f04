#!/usr/bin/env bash
# Runs one case folder against a built program (vexlan or vexlan-report) in a
# fresh working folder and compares every byte.
#
#   bash tests/run_case.sh build/vexlan tests/e2e/cases/menu_exit_3
#   bash tests/run_case.sh --examples examples build/vexlan-report \
#        tests/report/cases/examples_json
#   bash tests/run_case.sh --fixtures build/tests/formats/vexlan_edf_fixtures \
#        build/vexlan-report tests/formats/cases/export_prints_the_stimulus_row
#   bash tests/run_case.sh --skip "needs JSON, VEXLAN_JSON is OFF" \
#        build/vexlan-report tests/report/cases/examples_json   -> status 77
#
# A cross build's program is given as its emulator wrapper (tests/CMakeLists
# makes one per program), so the runner never starts an emulator itself.
#
# A case folder holds:
#   status           required: the expected exit status, as text
#   args             optional: the command-line arguments, one a line
#   stdin            optional: the bytes fed to standard input (absent: none)
#   stdout           the expected standard output (absent: must be empty)
#   stderr           the expected standard error (absent: must be empty)
#   stdout_redirect  optional: a path (e.g. /dev/full) standard output goes to
#                    instead; stdout is then not compared
#   files/           optional: copied into the working folder before the run
#                    (symbolic links as links, which must stay as they are)
#   created/         optional: the files the run must create there, each with
#                    exactly these bytes
#   with_examples    optional: examples/od.dat and os.dat, vep.bdf and vep.vhdr (.vmrk, .eeg) are copied
#                    in too (--examples names the folder)
#   needs_FEATURE    optional: the case needs an optional feature of the
#                    build (needs_json, needs_resample, ...: the list and
#                    the feature each names are in cmake/CaseTests.cmake,
#                    which skips the case, with --skip, where the build
#                    lacks it)
#   on_terminal      optional: also run on a pseudo-terminal (tests/pty)
#   on_pipes         optional: also run with pipes for its streams (tests/pty)
#   SOURCE, LICENSE  optional: where a given file from elsewhere comes from,
#                    and its licence
# The files written by --fixtures (a program given the working folder), the
# files/ and the examples are the given files: after the run each must have
# its bytes and its modification time, and nothing but the created/ files
# may have appeared.  Any other name in the case folder is refused, so that
# a misspelt expectation cannot pass unseen.  With --skip REASON the folder
# is checked so far, and the case skipped with that reason (status 77).
set -u

usage() {
  echo "usage: run_case.sh [--examples DIR] [--fixtures PROGRAM] [--skip REASON] <program> <case dir>" >&2
  exit 2
}
examples_dir=
fixtures=
skip_reason=
while [[ $# -gt 2 ]]; do
  case $1 in
    --examples) examples_dir=$(realpath -- "$2"); shift 2 ;;
    --fixtures) fixtures=$(realpath -- "$2"); shift 2 ;;
    --skip) skip_reason=$2; shift 2 ;;
    *) usage ;;
  esac
done
[[ $# -eq 2 ]] || usage
program=$(realpath -- "$1")
case_dir=$(realpath -- "$2")
case_name=$(basename -- "$case_dir")

failures=0
fail() {
  echo "FAIL [$case_name]: $*"
  failures=$((failures + 1))
}

# Shows where two byte files differ, one text line per line with CR, tabs and
# other control bytes spelled out.
show_difference() {
  local what=$1 expected=$2 actual=$3
  echo "---- [$case_name] $what: expected (<) / actual (>) ----"
  cmp -- "$expected" "$actual" 2>&1 | sed 's/^/  /'
  diff <(LC_ALL=C sed -n 'l 0' -- "$expected") <(LC_ALL=C sed -n 'l 0' -- "$actual") | head -n 60
  echo "---- end of $what ----"
}

for entry in "$case_dir"/* "$case_dir"/.[!.]*; do
  [[ -e $entry ]] || continue
  case $(basename -- "$entry") in
    status | args | stdin | stdout | stderr | stdout_redirect | with_examples | needs_* | \
      on_terminal | on_pipes | SOURCE | LICENSE) [[ -f $entry ]] || fail "$(basename -- "$entry") is not a file" ;;
    files | created) [[ -d $entry ]] || fail "$(basename -- "$entry") is not a folder" ;;
    *) fail "unknown entry $(basename -- "$entry") in the case folder" ;;
  esac
done
[[ -f $case_dir/status ]] || fail "the case has no status file"
[[ -f $case_dir/with_examples && -z $examples_dir ]] && fail "with_examples, but no --examples folder"
((failures == 0)) || exit 1
if [[ -n $skip_reason ]]; then
  echo "SKIP: $skip_reason"
  exit 77
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vexlan-case.XXXXXX") || exit 2
trap 'rm -rf -- "$scratch"' EXIT
work=$scratch/work
given=$scratch/given
out=$scratch/out
mkdir -p -- "$work" "$given" "$out"

# The given files, gathered first so that each can be compared afterwards.
if [[ -n $fixtures ]]; then
  "$fixtures" "$given" > "$out/fixtures.log" 2>&1 || { cat -- "$out/fixtures.log"; exit 2; }
fi
# The examples first, so that a case's own file of the same name replaces one.
[[ -f $case_dir/with_examples ]] && cp -a -- "$examples_dir"/{od.dat,os.dat,vep.bdf,vep.vhdr,vep.vmrk,vep.eeg} "$given/"
[[ -d $case_dir/files ]] && cp -a -- "$case_dir/files/." "$given/"
cp -a -- "$given/." "$work/"
declare -A given_mtime=()
while IFS= read -r -d '' path; do
  given_mtime["${path#./}"]=$(cd -- "$work" && stat -c %y -- "$path")
done < <(cd -- "$given" && find . -type f -print0)
# Symbolic links among them (files/ may hold some) must still lead where they did.
declare -A given_link=()
while IFS= read -r -d '' path; do
  given_link["${path#./}"]=$(readlink -- "$given/$path")
done < <(cd -- "$given" && find . -type l -print0)

arguments=()
[[ -f $case_dir/args ]] && mapfile -t arguments < "$case_dir/args"
stdin_file=/dev/null
[[ -f $case_dir/stdin ]] && stdin_file=$case_dir/stdin
stdout_target=$out/stdout
[[ -f $case_dir/stdout_redirect ]] && stdout_target=$(head -n 1 -- "$case_dir/stdout_redirect")

(cd -- "$work" && exec timeout 30 "$program" "${arguments[@]}") \
  < "$stdin_file" > "$stdout_target" 2> "$out/stderr"
actual_status=$?

expected_status=$(tr -d ' \t\r\n' < "$case_dir/status")
[[ $actual_status == "$expected_status" ]] || fail "exit status $actual_status, expected $expected_status"

compare_stream() {  # name
  local expected=$case_dir/$1
  [[ -f $expected ]] || expected=/dev/null
  if ! cmp -s -- "$expected" "$out/$1"; then
    fail "standard $1 differs"
    show_difference "$1" "$expected" "$out/$1"
  fi
}
[[ -f $case_dir/stdout_redirect ]] || compare_stream stdout
compare_stream stderr

# The given files are only ever read.
for path in "${!given_mtime[@]}"; do
  if [[ ! -f $work/$path ]]; then
    fail "file $path is gone"
  elif ! cmp -s -- "$given/$path" "$work/$path"; then
    fail "file $path was changed"
    show_difference "file $path" "$given/$path" "$work/$path"
  elif [[ "$(cd -- "$work" && stat -c %y -- "$path")" != "${given_mtime[$path]}" ]]; then
    fail "file $path has a new modification time"
  fi
done

for path in "${!given_link[@]}"; do
  if [[ ! -L $work/$path || "$(readlink -- "$work/$path")" != "${given_link[$path]}" ]]; then
    fail "link $path no longer leads to ${given_link[$path]}"
  fi
done

# The created files, with their bytes; nothing else may appear.
declare -A created=()
if [[ -d $case_dir/created ]]; then
  while IFS= read -r -d '' path; do
    path=${path#./}
    created["$path"]=1
    if [[ ! -f $work/$path ]]; then
      fail "file $path was not created"
    elif ! cmp -s -- "$case_dir/created/$path" "$work/$path"; then
      fail "created file $path differs"
      show_difference "file $path" "$case_dir/created/$path" "$work/$path"
    fi
  done < <(cd -- "$case_dir/created" && find . -type f -print0)
fi
while IFS= read -r -d '' path; do
  path=${path#./}
  [[ -n ${given_mtime[$path]+set} || -n ${created[$path]+set} || -n ${given_link[$path]+set} ]] && continue
  # Folders that only lead to given or created files.
  [[ -d $work/$path && ( -d $given/$path || -d $case_dir/created/$path ) ]] && continue
  fail "unexpected file $path appeared"
done < <(cd -- "$work" && find . -mindepth 1 -print0)

((failures == 0))
