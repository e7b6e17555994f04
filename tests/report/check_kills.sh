#!/usr/bin/env bash
# A run of vexlan-report killed (SIGKILL) at any moment never leaves a
# partial file under a final name: after each of 200 kills spread over the
# whole run of an --export, a PDF and a PNG --plot, every final name is
# either absent or holds exactly the bytes of a complete run.
#
#   check_kills.sh build/vexlan-report examples
set -u
program=$(realpath -- "$1")
examples=$(realpath -- "$2")
runs=${3:-200}
for tool in timeout python3; do
  if ! command -v "$tool" > /dev/null; then
    echo "$tool not installed: skipped"
    exit 77
  fi
done
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vexlan-kills.XXXXXX") || exit 2
trap 'rm -rf -- "$scratch"' EXIT
cd -- "$scratch" || exit 2
cp -- "$examples/od.dat" "$examples/os.dat" "$examples/vep.bdf" .

export_run=(--channels O4-Fz,O3-Fz --markers Status --export out.dat vep.bdf@1#all)
commands=("export")
report=(--frequency 1000 --od od.dat@301 --od od.dat@302 --os os.dat@301 --os os.dat@302)
if "$program" "${report[@]}" --plot probe.pdf > /dev/null 2>&1; then
  commands+=("pdf" "png")
fi
rm -f probe.pdf

# arguments COMMAND: the program's arguments for it, in `arguments`
arguments() {
  case $1 in
    export) arguments=("${export_run[@]}") ;;
    pdf) arguments=("${report[@]}" --plot out.pdf) ;;
    png) arguments=("${report[@]}" --plot out.png) ;;
  esac
}
outputs() { ls -A | grep -E '^out' ; }

# The complete outputs, and how long each run takes (ms): the shortest of
# three, as the first may wait for the disk or a busy machine.
declare -A took
mkdir complete
for command in "${commands[@]}"; do
  arguments "$command"
  for round in 1 2 3; do
    rm -f out* .out*
    start=$(date +%s%N)
    "$program" "${arguments[@]}" > /dev/null 2>&1 || { echo "$command: a complete run failed"; exit 1; }
    ms=$((($(date +%s%N) - start) / 1000000 + 1))
    ((round == 1 || ms < took[$command])) && took[$command]=$ms
  done
  for file in $(outputs); do mv -- "$file" complete/; done
  rm -f .out*
done

failures=0 killed=0
for ((k = 0; k < runs; k++)); do
  command=${commands[k % ${#commands[@]}]}
  arguments "$command"
  # A moment within the run, from its first millisecond to past its end.
  delay=$(python3 -c "import random; random.seed($k); print(f'{random.uniform(0, ${took[$command]}) / 1000:.4f}')")
  { timeout -s KILL "$delay" "$program" "${arguments[@]}" > /dev/null 2>&1; } 2> /dev/null
  [[ $? == 137 ]] && killed=$((killed + 1))
  for file in $(outputs); do
    if ! cmp -s -- "$file" "complete/$file"; then
      echo "FAIL: $command killed after ${delay}s left a partial $file ($(stat -c %s -- "$file") bytes)"
      failures=$((failures + 1))
    fi
  done
  rm -f out* .out*
done
# Many runs must have been killed before their end, or the check saw
# nothing (a busy machine makes runs longer, an idle one shorter).
if ((killed * 4 < runs)); then
  echo "FAIL: only $killed of $runs runs were killed"
  failures=$((failures + 1))
fi
if [[ $failures -ne 0 ]]; then
  echo "$failures partial files in $runs kills"
  exit 1
fi
echo "$killed of $runs runs killed: no partial file under a final name"
