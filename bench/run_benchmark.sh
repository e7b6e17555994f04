#!/usr/bin/env bash
# Times VEXLAN against the readers a researcher would use instead (an fscanf
# loop, a gfortran list-directed loop, numpy.loadtxt, pandas.read_csv) and
# against the floors (bare 1024-byte reads, wc -l) on the same rows in each
# of the layouts exports write (bench_rows.h: the benchmark's own, runs of
# blanks and tabs, right-aligned columns of 12 and 16 characters, csv "a,b"
# and "a, b", CR LF), all in interleaved rounds; runs the in-process
# micro-benchmarks and measures vexlan's peak resident memory, then prints a
# table per layout with the median and the range of every ratio over the
# rounds, and whether each target was met in every round.
#
#   bench/run_benchmark.sh                      -> 5 rounds, data in /tmp/vexlan-bench
#   bench/run_benchmark.sh --runs 3 /data/vb    -> 3 rounds, data in /data/vb
#   bench/run_benchmark.sh --layouts "plain csv" -> those layouts only
#   bench/run_benchmark.sh --rows 200000 --runs 1 /tmp/vb-small -> a quick trial
#
# Builds what it needs in build-bench (or $VEXLAN_BENCH_BUILD) first.  The
# data files (about 3.1 GB in all) are made only when missing or made by an
# older generator; they are never part of the project.
set -euo pipefail

runs=5
dataDir=/tmp/vexlan-bench
# Rows of each layout's large file.
bigRows=20000000
allLayouts="plain blanks aligned12 aligned16 csv csv-blank crlf"
layouts=$allLayouts
while [[ $# -gt 0 ]]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --layouts) layouts=$2; shift 2 ;;
    --rows) bigRows=$2; shift 2 ;;
    -h|--help) sed -n '2,20p' "$0"; exit 0 ;;
    *) dataDir=$1; shift ;;
  esac
done
for layout in $layouts; do
  if [[ " $allLayouts " != *" $layout "* ]]; then
    echo "no layout \"$layout\" (there are: $allLayouts)" >&2
    exit 2
  fi
done
if ! [[ $runs =~ ^[1-9][0-9]*$ ]]; then
  echo "--runs wants a positive number" >&2
  exit 2
fi
# The session's window must end rowsAfterWindow rows before the file's end.
if ! [[ $bigRows =~ ^[0-9]+$ ]] || ((bigRows < 2000)); then
  echo "--rows wants a number of at least 2000" >&2
  exit 2
fi

root=$(cd "$(dirname "$0")/.." && pwd)
build=${VEXLAN_BENCH_BUILD:-build-bench}
[[ $build = /* ]] || build=$root/$build
export LC_ALL=C

# Rows of the file for peak memory at moderate size.
mediumRows=1000000
# Rows of the small OS file; the OS window is read from its first row.
smallRows=2000
# The scripted session reads a 300-row window (1000 Hz) that ends this many
# rows before the end of the file.
rowsAfterWindow=701

log() { printf '%s\n' "$*" >&2; }

# The peers are checked before anything is built or written: a missing one
# would otherwise show only after minutes of building and gigabytes of data.
# Debian's own Python, where numpy and pandas come from python3-numpy and
# python3-pandas.
python=/usr/bin/python3
missing=()
command -v gfortran > /dev/null || missing+=(gfortran)
for module in numpy pandas; do
  "$python" -c "import $module" 2> /dev/null || missing+=("python3-$module")
done
if ((${#missing[@]} > 0)); then
  log "the benchmark needs ${missing[*]} (apt-get install ${missing[*]})"
  exit 1
fi

# --- build ----------------------------------------------------------------
log "building in $build ..."
mkdir -p "$build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVEXLAN_BENCH=ON -DVEXLAN_TESTS=OFF \
  -DVEXLAN_WARNINGS_AS_ERRORS=OFF \
  > "$build/configure.log" 2>&1 || { cat "$build/configure.log" >&2; exit 1; }
cmake --build "$build" -j"$(nproc)" > "$build/build.log" 2>&1 || { cat "$build/build.log" >&2; exit 1; }
cc -O2 -o "$build/bench/fscanf_reader" "$root/bench/fscanf_reader.c"
cc -O2 -o "$build/bench/block_reader" "$root/bench/block_reader.c"
gfortran -O2 -o "$build/bench/fortran_reader" "$root/bench/fortran_reader.f90"
vexlan=$build/vexlan
[[ -x $vexlan ]] || vexlan=$build/src/vexlan
generator=$build/bench/vexlan_bench_data

# --- data -----------------------------------------------------------------
mkdir -p "$dataDir"
dataDir=$(cd "$dataDir" && pwd)
stamp=$(sha256sum < "$generator" | cut -c1-16)
makeData() {  # name rows seed layout
  if [[ -f $dataDir/$1 && "$(cat "$dataDir/$1.made-by" 2>/dev/null)" == "$stamp $2" ]]; then return; fi
  log "writing $dataDir/$1 ($2 rows, $4) ..."
  "$generator" "$2" "$dataDir/$1" "$3" "$4"
  echo "$stamp $2" > "$dataDir/$1.made-by"
}
# The big file of a layout; the benchmark's own keeps its old name.
bigFile() { [[ $1 == plain ]] && echo rows20m.dat || echo "rows20m-$1.dat"; }
for layout in $layouts; do makeData "$(bigFile "$layout")" "$bigRows" 1 "$layout" & done
makeData rows1m.dat "$mediumRows" 1 plain &
makeData os.dat "$smallRows" 2 plain &
wait

# A session: menu 1, 1000 Hz, the OD file and its stimulus row near its end,
# other file (2) for OS, the small file, row 1, then exit (3).  The names are
# short because vexlan runs in the data folder: a name has 30 characters.
writeSession() {  # session odFile rows
  printf '1\n1000\n%s\n%d\n2\nos.dat\n1\n3\n' "$2" $(($3 - rowsAfterWindow - 299)) \
    > "$dataDir/$1"
}
for layout in $layouts; do writeSession "session20m-$layout.txt" "$(bigFile "$layout")" "$bigRows"; done
writeSession session1m.txt rows1m.dat "$mediumRows"

runVexlan() {  # session
  (cd "$dataDir" && "$vexlan" < "$1" > /dev/null)
}

# One check run each: the session must end normally with a result, and
# since every layout holds the same values, with the same result.
expected=""
for session in session1m.txt $(for layout in $layouts; do echo "session20m-$layout.txt"; done); do
  if ! result=$(cd "$dataDir" && "$vexlan" < "$session" 2>&1); then
    log "vexlan failed on $session:"
    printf '%s\n' "$result" | grep -v '^ *$' | tail -5 >&2
    exit 1
  fi
  line=$(grep 'vexlan coefficient is' <<< "$result") || { log "no result on $session"; exit 1; }
  if [[ $session == session20m-* ]]; then
    [[ -z $expected ]] && expected=$line
    [[ $line == "$expected" ]] || { log "$session: \"$line\", not \"$expected\" as in the other layouts"; exit 1; }
  fi
done

# --- whole-process timings ------------------------------------------------
readers=(vexlan fscanf fortran numpy pandas read wc)
declare -A label=(
  [vexlan]='vexlan, scripted session (whole process)'
  [fscanf]='C fscanf("%f %f") loop'
  [fortran]='gfortran read(u,*) a, b loop'
  [numpy]='numpy.loadtxt'
  [pandas]='pandas.read_csv, C engine'
  [read]='bare 1024-byte read(2) loop (floor)'
  [wc]='wc -l (touches every byte)'
)
declare -A csvLabel=(
  [fscanf]='C fscanf("%f ,%f") loop'
  [numpy]="numpy.loadtxt, delimiter=','"
  [pandas]="pandas.read_csv, delimiter=','"
)
isCsv() { [[ $1 == csv || $1 == csv-blank ]]; }
runReader() {  # reader layout
  local file=$dataDir/$(bigFile "$2")
  local csvArgument=""
  isCsv "$2" && csvArgument=csv
  case $1 in
    vexlan) runVexlan "session20m-$2.txt" ;;
    fscanf) "$build/bench/fscanf_reader" "$file" $csvArgument > /dev/null ;;
    fortran) "$build/bench/fortran_reader" "$file" > /dev/null ;;
    # The OpenBLAS settings of this environment are not numpy's defaults:
    # unset for this command alone.
    numpy) env -u OPENBLAS_CORETYPE -u OPENBLAS_L2_SIZE "$python" "$root/bench/python_reader.py" \
             numpy "$file" $csvArgument > /dev/null ;;
    pandas) "$python" "$root/bench/python_reader.py" pandas "$file" $csvArgument > /dev/null ;;
    read) "$build/bench/block_reader" "$file" > /dev/null ;;
    wc) wc -l "$file" > /dev/null ;;
  esac
}
seconds() { date +%s%N; }

for layout in $layouts; do cat "$dataDir/$(bigFile "$layout")" > /dev/null; done  # a warm page cache
declare -A times
for ((run = 1; run <= runs; run++)); do
  # Interleaved, so that a slow phase of the machine hits every reader and
  # every layout alike.
  for layout in $layouts; do
    log "round $run/$runs: $layout"
    for reader in "${readers[@]}"; do
      start=$(seconds)
      runReader "$reader" "$layout"
      end=$(seconds)
      times[$reader/$layout]+="$(( (end - start) / 1000 )) "
    done
  done
done
# The median and the range of numbers, one a line: "median min max".
summary() {
  grep . | sort -g | awk '{ v[NR] = $1 }
    END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; print m, v[1], v[NR] }'
}
# A reader's seconds on a layout in every round.
secondsOf() { tr ' ' '\n' <<< "${times[$1/$2]}" | grep . | awk '{ printf "%.6f\n", $1 / 1e6 }'; }
# The reader's time over vexlan's, round by round.
ratiosOf() {
  paste <(secondsOf "$1" "$2") <(secondsOf vexlan "$2") | awk '{ printf "%.6f\n", $1 / $2 }'
}

# --- start-up ------------------------------------------------------------
# The menu and the closing screen (answer 3), against /bin/true, 200 runs of
# each per round, interleaved.
printf '3\n' > "$dataDir/exit.txt"
startupRuns=200
declare -A startup
for ((run = 1; run <= runs; run++)); do
  log "round $run/$runs: start-up"
  for reader in vexlan true; do
    program=$vexlan
    [[ $reader == true ]] && program=/bin/true
    start=$(seconds)
    for ((i = 0; i < startupRuns; i++)); do "$program" < "$dataDir/exit.txt" > /dev/null; done
    end=$(seconds)
    startup[$reader]+="$(( (end - start) / 1000 / startupRuns )) "
  done
done
startupRatio=$(paste <(tr ' ' '\n' <<< "${startup[vexlan]}" | grep .) \
                     <(tr ' ' '\n' <<< "${startup[true]}" | grep .) |
               awk '{ printf "%.6f\n", $1 / $2 }' | sort -g |
               awk '{ v[NR] = $1 } END { printf "%.2f (%.2f-%.2f)", v[int((NR + 1) / 2)], v[1], v[NR] }')

# --- peak resident memory -------------------------------------------------
peakKib() {  # session
  local out=$dataDir/peak-rss.txt
  if [[ -x /usr/bin/time ]]; then
    (cd "$dataDir" && /usr/bin/time -f %M -o "$out" "$vexlan" < "$1" > /dev/null)
  else
    (cd "$dataDir" && "$build/bench/vexlan_peak_rss" "$out" "$vexlan" < "$1" > /dev/null)
  fi
  tail -n 1 "$out"
}
rss1m=$(peakKib session1m.txt)
rss20m=0
for layout in $layouts; do
  kib=$(peakKib "session20m-$layout.txt")
  ((kib > rss20m)) && rss20m=$kib
done

# --- in-process micro-benchmarks ------------------------------------------
log "micro-benchmarks ..."
"$build/bench/vexlan_scanner_benchmark" --benchmark_repetitions="$runs" \
  --benchmark_report_aggregates_only=true --benchmark_format=csv \
  > "$dataDir/micro.csv" 2> "$dataDir/micro.log"
"$build/bench/vexlan_soft_extended_benchmark" --benchmark_filter=Coefficient \
  --benchmark_repetitions="$runs" --benchmark_report_aggregates_only=true --benchmark_format=csv \
  > "$dataDir/micro-soft.csv" 2> "$dataDir/micro-soft.log"
# A benchmark's median row of the CSV (its only row when it ran once).
csvField() {  # benchmark column [csv file name]
  awk -F, -v plain="\"$1\"" -v median="\"$1_median\"" -v column="$2" '
    NR == 1 { for (i = 1; i <= NF; i++) index_[$i] = i; next }
    $1 == median { found = $index_[column] }
    $1 == plain && found == "" { found = $index_[column] }
    END { print found }' "$dataDir/${3:-micro.csv}"
}
scannerRowsPerSecond=$(csvField BM_ReadRowPair items_per_second)
coefficientTime=$(csvField BM_ComputeVexlanCoefficient real_time)
coefficientUnit=$(csvField BM_ComputeVexlanCoefficient time_unit)
softCoefficientTime=$(csvField BM_ComputeVexlanCoefficient real_time micro-soft.csv)
softCoefficientUnit=$(csvField BM_ComputeVexlanCoefficient time_unit micro-soft.csv)

# --- tables ---------------------------------------------------------------
declare -A layoutLabel=(
  [plain]='the benchmark'"'"'s own rows: mostly one blank, sometimes two or three or a tab'
  [blanks]='blanks before a row in three, one to three blanks or tabs between, some after'
  [aligned12]='right-aligned columns of 12 characters'
  [aligned16]='right-aligned columns of 16 characters'
  [csv]='csv, "a,b"'
  [csv-blank]='csv with a blank, "a, b"'
  [crlf]='"a b" with CR LF'
)
lastRow=$((bigRows - rowsAfterWindow))
fmt() { awk -v a="$1" -v b="$2" -v c="$3" -v f="$4" 'BEGIN { printf f, a, b, c }'; }
declare -A ratioMin ratioMedian rate

echo
echo "VEXLAN benchmark: $runs interleaved rounds, warm page cache, $(nproc) cores, $(date -u +%Y-%m-%d)"
echo "the same $bigRows rows in each layout; vexlan reads up to row $lastRow of each file"
for layout in $layouts; do
  file=$(bigFile "$layout")
  bytes=$(stat -c %s "$dataDir/$file")
  # What vexlan interprets: the rows up to the window's end (it reads the
  # rest of that block too).
  vexlanBytes=$(head -n "$lastRow" "$dataDir/$file" | wc -c)
  echo
  echo "layout $layout: ${layoutLabel[$layout]}"
  echo "file $file: $bytes bytes; vexlan reads $vexlanBytes bytes"
  printf '%-42s %20s %24s\n' "reader" "seconds: median" "reader/vexlan: median"
  printf '%-42s %20s %24s\n' "" "(min-max)" "(min-max)"
  for reader in "${readers[@]}"; do
    read -r sm smin smax < <(secondsOf "$reader" "$layout" | summary)
    read -r rm rmin rmax < <(ratiosOf "$reader" "$layout" | summary)
    ratioMin[$reader/$layout]=$rmin
    ratioMedian[$reader/$layout]=$rm
    name=${label[$reader]}
    isCsv "$layout" && [[ -n ${csvLabel[$reader]:-} ]] && name=${csvLabel[$reader]}
    printf '%-42s %20s %24s\n' "$name" "$(fmt "$sm" "$smin" "$smax" '%.3f (%.3f-%.3f)')" \
      "$(fmt "$rm" "$rmin" "$rmax" '%.2f (%.2f-%.2f)')"
  done
  read -r vm _ _ < <(secondsOf vexlan "$layout" | summary)
  read -r fm _ _ < <(secondsOf read "$layout" | summary)
  floorRate=$(awk -v b="$bytes" -v t="$fm" 'BEGIN { printf "%.0f", b / t / 1e6 }')
  rate[$layout]=$(awk -v b="$vexlanBytes" -v t="$vm" 'BEGIN { printf "%.0f", b / t / 1e6 }')
  printf '%-42s %s MB/s; bare-read floor %s MB/s; %s %% of the floor\n' "vexlan (medians)" \
    "${rate[$layout]}" "$floorRate" \
    "$(awk -v a="${rate[$layout]}" -v b="$floorRate" 'BEGIN { printf "%.0f", 100 * a / b }')"
done

echo
printf '%-46s %s\n' "start-up to the menu and exit, /bin/true = 1" "$startupRatio"
printf '%-46s %s\n' "row scanner in process (readRowPair)" \
  "$(awk -v r="$scannerRowsPerSecond" 'BEGIN { printf "%.2f million rows/s", r / 1e6 }')"
# The scan of the rows before the window takes AVX-512 where the processor
# has it (with VBMI, VBMI2, VPOPCNTDQ and GFNI), else AVX2 (with BMI1, BMI2
# and POPCNT), else SSE2; the AVX2 and SSE2 scans are timed too.
scan=SSE2
flags=" $(grep -m1 '^flags' /proc/cpuinfo 2>/dev/null || true) "
hasFlags() { local f; for f in "$@"; do [[ $flags == *" $f "* ]] || return 1; done; }
if hasFlags avx2 bmi1 bmi2 popcnt; then
  scan=AVX2
  if hasFlags avx512f avx512bw avx512vl avx512vbmi avx512_vbmi2 avx512_vpopcntdq gfni; then
    scan=AVX-512
  fi
fi
for layout in $layouts; do
  printf '%-46s %s\n' "rows before the window in process, $layout" \
    "$(awk -v r="$(csvField "BM_ReadDroppedRows/$layout" items_per_second)" \
           -v a="$(csvField "BM_ReadDroppedRows/$layout/avx2" items_per_second)" \
           -v s="$(csvField "BM_ReadDroppedRows/$layout/sse2" items_per_second)" -v scan="$scan" \
         'BEGIN { printf "%.2f million rows/s (%s scan); AVX2 %.2f, SSE2 %.2f", r / 1e6, scan, a / 1e6, s / 1e6 }')"
done
printf '%-46s %s\n' "computeVexlanCoefficient at 2000 Hz" \
  "$(awk -v t="$coefficientTime" 'BEGIN { printf "%.1f", t }') $coefficientUnit"
printf '%-46s %s\n' "computeVexlanCoefficient, software extended" \
  "$(awk -v t="$softCoefficientTime" 'BEGIN { printf "%.1f", t }') $softCoefficientUnit"
printf '%-46s %s KiB\n' "vexlan peak resident memory, 1M rows" "$rss1m"
printf '%-46s %s KiB (the most of the layouts)\n' "vexlan peak resident memory, 20M rows" "$rss20m"

# A target is met when the ratio of every round reaches it: the smallest
# ratio is shown, with the median after it.
verdict() { awk -v x="$1" -v limit="$2" 'BEGIN { print (x >= limit ? "met" : "MISSED") }'; }
cell() {  # reader layout target
  printf '%5.2f (%5.2f) %-6s' "${ratioMin[$1/$2]}" "${ratioMedian[$1/$2]}" "$(verdict "${ratioMin[$1/$2]}" "$3")"
}
echo
echo "targets in every round (the smallest ratio of the rounds, the median in parentheses);"
echo "fscanf and gfortran count on the whitespace layouts, numpy.loadtxt on all:"
printf '%-10s  %-22s  %-22s  %-22s  %-22s  %s\n' "layout" "fscanf/vexlan >= 7" "fortran/vexlan >= 15" \
  "numpy/vexlan >= 4" "floor/vexlan >= 0.75" "vexlan MB/s (aim 1000)"
for layout in $layouts; do
  if isCsv "$layout"; then
    fscanfCell=$(printf '%5.2f (%5.2f) %-6s' "${ratioMin[fscanf/$layout]}" "${ratioMedian[fscanf/$layout]}" "-")
    fortranCell=$(printf '%5.2f (%5.2f) %-6s' "${ratioMin[fortran/$layout]}" "${ratioMedian[fortran/$layout]}" "-")
  else
    fscanfCell=$(cell fscanf "$layout" 7)
    fortranCell=$(cell fortran "$layout" 15)
  fi
  # The floor is judged on the median: the share of one round of a tenth
  # of a second swings with the machine's other work.
  floorCell=$(printf '%5.2f (%5.2f) %-6s' "${ratioMin[read/$layout]}" "${ratioMedian[read/$layout]}" \
    "$(verdict "${ratioMedian[read/$layout]}" 0.75)")
  printf '%-10s  %-22s  %-22s  %-22s  %-22s  %s\n' "$layout" "$fscanfCell" "$fortranCell" \
    "$(cell numpy "$layout" 4)" "$floorCell" "${rate[$layout]}"
done
atMost() { awk -v x="$1" -v limit="$2" 'BEGIN { print (x <= limit ? "met" : "MISSED") }'; }
echo
echo "  start-up       <= 1.2 x /bin/true: ${startupRatio%% *}  $(atMost "${startupRatio%% *}" 1.2)"
echo "  peak memory < 4096 KiB:        $rss1m, $rss20m  $(verdict $((4096 - (rss1m > rss20m ? rss1m : rss20m))) 1)"
coefficientMicros=$(awk -v t="$coefficientTime" -v u="$coefficientUnit" \
  'BEGIN { f = u == "ns" ? 1e-3 : u == "ms" ? 1e3 : u == "s" ? 1e6 : 1; printf "%.1f", t * f }')
echo "  coefficient well under 1 ms:   $coefficientMicros us  $(verdict $((1000 - ${coefficientMicros%.*})) 1)"
softCoefficientMicros=$(awk -v t="$softCoefficientTime" -v u="$softCoefficientUnit" \
  'BEGIN { f = u == "ns" ? 1e-3 : u == "ms" ? 1e3 : u == "s" ? 1e6 : 1; printf "%.1f", t * f }')
echo "  software form under 2 ms:      $softCoefficientMicros us  $(verdict $((2000 - ${softCoefficientMicros%.*})) 1)"
