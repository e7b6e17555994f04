#!/usr/bin/env bash
# The case runner itself: small case folders, made here, run against a
# stand-in program whose behaviour each case's arguments choose; every fault
# the runner exists to catch must fail its case, and a faithful run pass.
#
#   bash tests/check_run_case.sh tests/run_case.sh   -> status 0, or the cases it let through
set -u
runner=$(realpath -- "$1")
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vexlan-runner.XXXXXX") || exit 2
trap 'rm -rf -- "$scratch"' EXIT

# The stand-in: prints "hello", and does to its working folder what its
# first argument says.
program=$scratch/program
cat > "$program" <<'EOF'
#!/usr/bin/env bash
printf 'hello\n'
case ${1:-} in
  create) printf 'made\n' > new.dat ;;
  create-other) printf 'other\n' > new.dat ;;
  change) printf 'x' >> given.dat ;;
  touch) touch -d '2001-01-01' given.dat ;;
  remove) rm given.dat ;;
  extra) : > stray.dat ;;
  fail) printf 'broken\n' >&2; exit 3 ;;
esac
exit 0
EOF
chmod +x "$program"

# make_case NAME ARGUMENT: a case expecting "hello", status 0, one given file.
make_case() {
  local dir=$scratch/cases/$1
  mkdir -p "$dir/files"
  printf 'hello\n' > "$dir/stdout"
  echo 0 > "$dir/status"
  printf 'rows\n' > "$dir/files/given.dat"
  [[ -n $2 ]] && printf '%s\n' "$2" > "$dir/args"
  echo "$dir"
}

failed=0
expect() {  # pass|fail|skip DIR what [runner options]
  bash "$runner" "${@:4}" "$program" "$2" > "$scratch/log" 2>&1
  local status=$?
  if [[ $1 == pass && $status != 0 ]] || [[ $1 == fail && $status != 1 ]] || [[ $1 == skip && $status != 77 ]]; then
    echo "runner gave status $status, wanted $1: $3"
    sed 's/^/  /' "$scratch/log"
    failed=1
  fi
}

dir=$(make_case faithful "")
expect pass "$dir" "a run that does what the case says"

dir=$(make_case created create)
mkdir "$dir/created" && printf 'made\n' > "$dir/created/new.dat"
expect pass "$dir" "a file created with the expected bytes"

dir=$(make_case created_wrong_bytes create-other)
mkdir "$dir/created" && printf 'made\n' > "$dir/created/new.dat"
expect fail "$dir" "a created file with other bytes"

dir=$(make_case not_created "")
mkdir "$dir/created" && printf 'made\n' > "$dir/created/new.dat"
expect fail "$dir" "a file that should have been created"

for fault in change touch remove extra create; do
  dir=$(make_case "input_$fault" "$fault")
  expect fail "$dir" "the run did '$fault' to the folder"
done

dir=$(make_case wrong_status fail)
expect fail "$dir" "an exit status and standard error not expected"

dir=$(make_case wrong_stdout "")
printf 'bye\n' > "$dir/stdout"
expect fail "$dir" "other standard output"

dir=$(make_case no_status "")
rm "$dir/status"
expect fail "$dir" "a case without status"

dir=$(make_case misspelt "")
mv "$dir/stdout" "$dir/stdout.txt"
expect fail "$dir" "an unknown name in the case folder"
expect fail "$dir" "an unknown name in a case that is skipped" --skip "needs JSON"

# A skipped case is not run: a run that would fail it does not.
dir=$(make_case skipped change)
: > "$dir/needs_json"
expect skip "$dir" "a case skipped for a feature the build lacks" --skip "needs JSON, VEXLAN_JSON is OFF"
grep -qx 'SKIP: needs JSON, VEXLAN_JSON is OFF' "$scratch/log" || { echo "the skip gives no reason"; failed=1; }
expect fail "$dir" "the same case run"

exit $failed
