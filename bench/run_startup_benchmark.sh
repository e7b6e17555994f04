#!/usr/bin/env bash
# Times the start of vexlan-report against /bin/true: the median wall time
# of many runs of each command, spawned and waited for in interleaved
# rounds, and the largest peak resident memory of its runs.
#
#   bench/run_startup_benchmark.sh               -> 200 rounds
#   bench/run_startup_benchmark.sh --runs 1000
#
# The commands: /bin/true; vexlan-report --version; the README's first
# report (the examples' pair, a table on standard output); the same as CSV;
# the examples' BDF+ pair averaged; and, for comparison, the same pair with
# its pages as SVG and as PDF (the only one that loads the page renderer).
# Builds what it needs in build-bench (or $VEXLAN_BENCH_BUILD) first.
set -euo pipefail

runs=200
while [[ $# -gt 0 ]]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    -h|--help) sed -n '2,13p' "$0"; exit 0 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done
if ! [[ $runs =~ ^[1-9][0-9]*$ ]]; then
  echo "--runs wants a positive number" >&2
  exit 2
fi

root=$(cd "$(dirname "$0")/.." && pwd)
build=${VEXLAN_BENCH_BUILD:-build-bench}
[[ $build = /* ]] || build=$root/$build
export LC_ALL=C

echo "building in $build ..." >&2
mkdir -p "$build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVEXLAN_BENCH=ON -DVEXLAN_TESTS=OFF \
  -DVEXLAN_WARNINGS_AS_ERRORS=OFF > "$build/configure.log" 2>&1 || { cat "$build/configure.log" >&2; exit 1; }
cmake --build "$build" -j"$(nproc)" > "$build/build.log" 2>&1 || { cat "$build/build.log" >&2; exit 1; }
report=$build/vexlan-report
timer=$build/bench/vexlan_startup_time

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vexlan-startup.XXXXXX")
trap 'rm -rf -- "$scratch"' EXIT
cp -- "$root/examples/od.dat" "$root/examples/os.dat" "$root/examples/vep.bdf" "$scratch"
cd "$scratch"
pair=(--frequency 1000 --od od.dat@301 --os os.dat@301)
"$report" "${pair[@]}" --plot check.pdf > /dev/null  # the renderer is there and works

labels=(/bin/true "vexlan-report --version" "the examples' pair, a table" "the same, --csv"
        "the BDF+ pair, sweeps averaged" "the examples' pair, --plot rep.svg" "the examples' pair, --plot rep.pdf")
echo "vexlan-report start-up: $runs interleaved rounds, $(nproc) cores, $(date +%F)"
echo "shared libraries vexlan-report loads at start: $(ldd "$report" | awk '$2 == "=>" { printf "%s ", $1 }')"
printf '%-36s %9s %9s %9s %9s %7s\n' command median min max "peak RSS" /true
"$timer" "$runs" /bin/true -- "$report" --version -- "$report" "${pair[@]}" -- "$report" "${pair[@]}" --csv \
  -- "$report" --channels O4-Fz,O3-Fz --markers Status --od vep.bdf@1#all --os vep.bdf@2#all \
  -- "$report" "${pair[@]}" --plot rep.svg -- "$report" "${pair[@]}" --plot rep.pdf |
  awk -F '\t' -v names="$(printf '%s\n' "${labels[@]}")" '
    BEGIN { split(names, label, "\n") }
    NR == 1 { base = $2 }
    { printf "%-36s %6.2f ms %6.2f ms %6.2f ms %6.1f MB %7.2f\n", label[NR], $2, $3, $4, $5 / 1024, $2 / base }'
