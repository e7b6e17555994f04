#!/usr/bin/env bash
# Runs one end-to-end case against the built program and compares every byte.
#
#   bash run_case.sh build/vexlan tests/e2e/cases/menu_exit_3
#   bash run_case.sh build-aarch64/vexlan tests/e2e/cases/menu_exit_3 \
#        qemu-aarch64 -L /usr/aarch64-linux-gnu
#
# Words after the case folder are an emulator command that starts the
# program (a cross build's program on this machine).
#
# A case folder holds:
#   stdin            bytes fed to standard input (absent: empty input)
#   args             optional, one command-line argument per line
#   files/           optional, copied into a fresh working directory; every
#                    file must be byte-identical with an unchanged mtime after
#                    the run
#   created          optional, names (one a line) of the files the run may
#                    create there; each must exist and be empty
#   stdout           expected standard output (unless stdout_redirect is set)
#   stderr           expected standard error (absent: must be empty)
#   status           expected exit status, as text
#   stdout_redirect  optional path (e.g. /dev/full) standard output goes to
set -u

if [[ $# -lt 2 ]]; then
  echo "usage: run_case.sh <vexlan binary> <case dir> [emulator command...]" >&2
  exit 2
fi

program=$(realpath -- "$1")
case_dir=$(realpath -- "$2")
emulator=("${@:3}")
case_name=$(basename -- "$case_dir")

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vexlan-e2e.XXXXXX") || exit 2
trap 'rm -rf -- "$scratch"' EXIT
work="$scratch/work"
mkdir -p -- "$work" "$scratch/out"
actual_stdout="$scratch/out/stdout"
actual_stderr="$scratch/out/stderr"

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

# The case's files, with their modification times taken after copying.
declare -A given_mtime=()
if [[ -d "$case_dir/files" ]]; then
  cp -a -- "$case_dir/files/." "$work/"
  while IFS= read -r -d '' path; do
    given_mtime["${path#./}"]=$(cd -- "$work" && stat -c %y -- "$path")
  done < <(cd -- "$case_dir/files" && find . -type f -print0)
fi

arguments=()
if [[ -f "$case_dir/args" ]]; then
  mapfile -t arguments < "$case_dir/args"
fi

stdin_file=/dev/null
[[ -f "$case_dir/stdin" ]] && stdin_file="$case_dir/stdin"

stdout_target="$actual_stdout"
if [[ -f "$case_dir/stdout_redirect" ]]; then
  stdout_target=$(head -n 1 -- "$case_dir/stdout_redirect")
fi

(cd -- "$work" && exec timeout 30 "${emulator[@]}" "$program" "${arguments[@]}") \
  < "$stdin_file" > "$stdout_target" 2> "$actual_stderr"
actual_status=$?

expected_status=$(tr -d ' \t\r\n' < "$case_dir/status")
if [[ "$actual_status" != "$expected_status" ]]; then
  fail "exit status $actual_status, expected $expected_status"
fi

if [[ ! -f "$case_dir/stdout_redirect" ]]; then
  if ! cmp -s -- "$case_dir/stdout" "$actual_stdout"; then
    fail "standard output differs"
    show_difference stdout "$case_dir/stdout" "$actual_stdout"
  fi
fi

expected_stderr="$case_dir/stderr"
[[ -f "$expected_stderr" ]] || expected_stderr=/dev/null
if ! cmp -s -- "$expected_stderr" "$actual_stderr"; then
  fail "standard error differs"
  show_difference stderr "$expected_stderr" "$actual_stderr"
fi

# The data files are only ever read.
for path in "${!given_mtime[@]}"; do
  if [[ ! -f "$work/$path" ]]; then
    fail "file $path is gone"
  elif ! cmp -s -- "$case_dir/files/$path" "$work/$path"; then
    fail "file $path was changed"
    show_difference "file $path" "$case_dir/files/$path" "$work/$path"
  elif [[ "$(cd -- "$work" && stat -c %y -- "$path")" != "${given_mtime[$path]}" ]]; then
    fail "file $path has a new modification time"
  fi
done

# Opening a missing name creates an empty file; nothing else may appear.
declare -A allowed=()
if [[ -f "$case_dir/created" ]]; then
  while IFS= read -r name || [[ -n "$name" ]]; do
    [[ -z "$name" ]] && continue
    allowed["$name"]=1
    if [[ ! -f "$work/$name" ]]; then
      fail "expected file $name was not created"
    elif [[ -s "$work/$name" ]]; then
      fail "created file $name is not empty"
    fi
  done < "$case_dir/created"
fi
while IFS= read -r -d '' path; do
  path=${path#./}
  [[ -n "${given_mtime[$path]+set}" || -n "${allowed[$path]+set}" ]] && continue
  # Directories that only lead to given files are the copies themselves.
  [[ -d "$work/$path" && -d "$case_dir/files/$path" ]] && continue
  fail "unexpected file $path appeared"
done < <(cd -- "$work" && find . -mindepth 1 -print0)

if ((failures > 0)); then
  exit 1
fi
exit 0
