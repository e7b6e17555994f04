#!/usr/bin/env bash
# Times vexlan-report against MNE-Python on one EEG recording: a generated
# BDF+ file of one hour, 32 channels at 1024 Hz and a Status channel, with
# about 1000 stimuli ("face" and "house"), each both an annotation and a
# code in Status (1 and 2).  Three jobs, each both ways, in interleaved
# rounds:
#   average   every sweep of each text averaged, then the coefficient
#             (vexlan-report FILE@face#all / FILE@house#all; MNE read_raw_bdf,
#             events_from_annotations, Epochs(..., preload=True).average())
#   single    the first sweep of each text (FILE@face / FILE@house)
#   status    every sweep of codes 1 and 2 of Status, sides O4-Fz and O3-Fz
#             (vexlan-report --markers Status --channels O4-Fz,O3-Fz
#             FILE@1#all / FILE@2#all; MNE find_events on Status, masked to
#             0xFFFF, Epochs of O4, O3, Fz, Fz taken off the averages)
# and the peak resident memory of each.  Prints the median and the range of
# every time and of every round's ratio MNE / vexlan-report.  The status job
# finds the same samples both ways, so its coefficients must agree to 0.02
# before anything is timed.
#
#   bench/run_eeg_benchmark.sh                   -> 5 rounds, data in /tmp/vexlan-eeg-bench
#   bench/run_eeg_benchmark.sh --runs 3 /data/eb -> 3 rounds, data in /data/eb
#
# Builds what it needs in build-bench (or $VEXLAN_BENCH_BUILD) first.  The
# recording (about 365 MB) is made only when missing or made by an older
# generator; it is never part of the project.  MNE is Debian's python3-mne,
# run by /usr/bin/python3.
set -euo pipefail

runs=5
dataDir=/tmp/vexlan-eeg-bench
while [[ $# -gt 0 ]]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    -h|--help) sed -n '2,26p' "$0"; exit 0 ;;
    *) dataDir=$1; shift ;;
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
python=/usr/bin/python3
# One hour of recording, and the generator's seed.
seconds=3600
seed=7

log() { printf '%s\n' "$*" >&2; }

log "building in $build ..."
mkdir -p "$build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVEXLAN_BENCH=ON -DVEXLAN_TESTS=OFF \
  -DVEXLAN_WARNINGS_AS_ERRORS=OFF > "$build/configure.log" 2>&1 || { cat "$build/configure.log" >&2; exit 1; }
cmake --build "$build" -j"$(nproc)" > "$build/build.log" 2>&1 || { cat "$build/build.log" >&2; exit 1; }
report=$build/vexlan-report
generator=$build/bench/vexlan_bench_bdf
peak=$build/bench/vexlan_peak_rss
[[ -x $generator ]] || { log "no $generator: the benchmark needs edflib (libedf-dev)"; exit 1; }
"$python" -c 'import mne' 2> /dev/null || { log "MNE-Python is missing: apt-get install python3-mne"; exit 1; }

mkdir -p "$dataDir"
dataDir=$(cd "$dataDir" && pwd)
file=$dataDir/eeg1h.bdf
stamp=$(sha256sum < "$generator" | cut -c1-16)
if ! [[ -f $file && "$(cat "$file.made-by" 2>/dev/null)" == "$stamp" ]]; then
  log "writing $file ..."
  "$generator" "$file" "$seconds" "$seed"
  echo "$stamp" > "$file.made-by"
fi
sweeps() { awk -F, 'NR == 2 { print $13 + $16 }'; }  # od_sweeps + os_sweeps of a CSV report
annotations=$("$report" --od "$file@face#all" --os "$file@house#all" --csv | sweeps)
statusOptions=(--markers Status --channels O4-Fz,O3-Fz)
codes=$("$report" "${statusOptions[@]}" --od "$file@1#all" --os "$file@2#all" --csv | sweeps)
jobs="average single status"

# The four commands; each prints its coefficient (checked below).
run() {  # job tool
  case $1/$2 in
    average/vexlan) "$report" --od "$file@face#all" --os "$file@house#all" --csv --jobs 1 ;;
    single/vexlan) "$report" --od "$file@face" --os "$file@house" --csv --jobs 1 ;;
    status/vexlan) "$report" "${statusOptions[@]}" --od "$file@1#all" --os "$file@2#all" --csv --jobs 1 ;;
    average/mne) "$python" "$root/bench/mne_average.py" "$file" face house all ;;
    single/mne) "$python" "$root/bench/mne_average.py" "$file" face house first ;;
    status/mne) "$python" "$root/bench/mne_average.py" "$file" 1 2 all status ;;
  esac
}
seconds_of() {  # job tool: one timed run, its seconds on standard output
  local start end
  start=$(date +%s%N)
  run "$1" "$2" > "$dataDir/out-$1-$2.txt"
  end=$(date +%s%N)
  awk -v ns=$((end - start)) 'BEGIN { printf "%.4f\n", ns / 1e9 }'
}

results=$dataDir/results.txt
: > "$results"
vexlanCoefficient() { awk -F, 'NR == 2 { print $5 }' "$dataDir/out-$1-vexlan.txt"; }  # job
vexlanField() { awk -F, 'NR == 2 { gsub(/[" ]/, "", $7); print $7 }' "$dataDir/out-$1-vexlan.txt"; }
# One warm-up of each, so that every round finds the file in the page cache.
for job in $jobs; do for tool in vexlan mne; do run "$job" "$tool" > "$dataDir/out-$job-$tool.txt"; done; done
# Both ways the status job takes the same samples of the same sweeps, so the
# coefficients differ only by MNE's double against the program's rounding
# (about 1e-6); more than 0.02 apart, the two would time different work.
statusGap=$(awk -v v="$(vexlanCoefficient status)" -v m="$(cat "$dataDir/out-status-mne.txt")" \
  'BEGIN { d = v - m; print (d < 0 ? -d : d) }')
if ! awk -v d="$statusGap" 'BEGIN { exit !(d <= 0.02) }'; then
  log "status job: vexlan-report $(vexlanCoefficient status), MNE $(cat "$dataDir/out-status-mne.txt"): more than 0.02 apart"
  exit 1
fi
for ((round = 1; round <= runs; round++)); do
  log "round $round of $runs ..."
  for job in $jobs; do
    v=$(seconds_of "$job" vexlan)
    m=$(seconds_of "$job" mne)
    echo "$job $round $v $m" >> "$results"
  done
done
"$peak" "$dataDir/rss-average-vexlan.txt" "$report" --od "$file@face#all" --os "$file@house#all" --jobs 1 > /dev/null
"$peak" "$dataDir/rss-single-vexlan.txt" "$report" --od "$file@face" --os "$file@house" --jobs 1 > /dev/null
"$peak" "$dataDir/rss-status-vexlan.txt" "$report" "${statusOptions[@]}" --od "$file@1#all" --os "$file@2#all" \
  --jobs 1 > /dev/null
"$peak" "$dataDir/rss-average-mne.txt" "$python" "$root/bench/mne_average.py" "$file" face house all > /dev/null
"$peak" "$dataDir/rss-single-mne.txt" "$python" "$root/bench/mne_average.py" "$file" face house first > /dev/null
"$peak" "$dataDir/rss-status-mne.txt" "$python" "$root/bench/mne_average.py" "$file" 1 2 all status > /dev/null

# median and range of a column of numbers
stats() { sort -g | awk '{ v[NR] = $1 } END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2;
                                              printf "%s %s %s\n", m, v[1], v[NR] }'; }
line() {  # label median min max format
  printf "%-44s %s (%s-%s)\n" "$1" "$(printf "$5" "$2")" "$(printf "$5" "$3")" "$(printf "$5" "$4")"
}

echo "VEXLAN EEG benchmark: $runs interleaved rounds, warm page cache, $(nproc) cores, $(date -u +%Y-%m-%d)"
echo "file eeg1h.bdf: BDF+, 32 channels and Status at 1024 Hz, $seconds s, $(stat -c %s "$file") bytes, $annotations stimulus annotations, $codes Status codes"
echo "MNE-Python $("$python" -c 'import mne; print(mne.__version__)'), $("$report" --version)"
echo
printf "%-44s %s\n" "job" "seconds: median (min-max)"
failures=0
for job in $jobs; do
  read -r vm vl vh < <(awk -v j=$job '$1 == j { print $3 }' "$results" | stats)
  read -r mm ml mh < <(awk -v j=$job '$1 == j { print $4 }' "$results" | stats)
  read -r rm rl rh < <(awk -v j=$job '$1 == j { print $4 / $3 }' "$results" | stats)
  line "$job: vexlan-report" "$vm" "$vl" "$vh" %.3f
  line "$job: MNE-Python" "$mm" "$ml" "$mh" %.3f
  line "$job: MNE / vexlan-report" "$rm" "$rl" "$rh" %.1f
  eval "ratio_$job=$rm"
done
echo
printf "%-44s %s\n" "peak resident memory" "KiB"
for job in $jobs; do
  for tool in vexlan mne; do
    printf "%-44s %s\n" "$job: $([[ $tool == vexlan ]] && echo vexlan-report || echo MNE-Python)" \
      "$(cat "$dataDir/rss-$job-$tool.txt")"
  done
done
echo
echo "coefficients (vexlan-report exact; MNE in double, its annotation events at the nearest sample):"
for job in $jobs; do
  echo "  $job: vexlan-report $(vexlanField "$job") ($(vexlanCoefficient "$job")), MNE $(cat "$dataDir/out-$job-mne.txt")"
done
echo "  status: the two $statusGap apart (at most 0.02)"
echo
echo "targets (medians of the round-by-round ratios; memory of one run):"
for job in $jobs; do
  ratio=$(eval echo "\$ratio_$job")
  rss=$(cat "$dataDir/rss-$job-vexlan.txt")
  met=$(awk -v r="$ratio" 'BEGIN { print (r >= 10 ? "met" : "NOT met") }')
  printf "  %-7s MNE/vexlan-report >= 10: %6.1f  %s\n" "$job" "$ratio" "$met"
  [[ $met == met ]] || failures=$((failures + 1))
  met=$([[ $rss -lt 32768 ]] && echo met || echo "NOT met")
  printf "  %-7s peak memory < 32768 KiB: %6d  %s\n" "$job" "$rss" "$met"
  [[ $met == met ]] || failures=$((failures + 1))
done
exit $((failures > 0))
