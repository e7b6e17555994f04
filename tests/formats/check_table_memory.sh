#!/usr/bin/env bash
# A table of about 1 GB read in bounded memory: vexlan-report averages the
# sweeps of a marker that occurs all through the file and reads a sweep at
# its very end, and its peak resident memory must stay under 16 MB.
#
#   bash tests/formats/check_table_memory.sh build/vexlan-report     -> status 0, or 77 (skipped)
#
# The table is written to a fresh folder under $TMPDIR (or /tmp), by
# repeating one block of rows, and removed at the end.  Skipped, with its
# reason, where the disk lacks the room or nothing can measure the peak.
set -euo pipefail

report=$(realpath -- "$1")
# 16 MB: the bound a table of any size is read within.
limitKb=16384
# 4096 rows of about 60 bytes a block, 4096 blocks: 16,777,216 rows, ~1 GB.
blockRows=4096
blocks=4096
# A marker every 512 rows, "8" on each block's first marked row, "1" on the others.
markerEvery=512

skip() {
  echo "SKIP: $*"
  exit 77
}

folder=$(mktemp -d "${TMPDIR:-/tmp}/vexlan-table-memory-XXXXXX")
trap 'rm -rf -- "$folder"' EXIT
availableKb=$(df -Pk -- "$folder" | awk 'NR == 2 { print $4 }')
((availableKb > 1200 * 1024)) || skip "needs 1.2 GB free under ${TMPDIR:-/tmp}, has $((availableKb / 1024)) MB"

if [[ -x /usr/bin/time ]] && /usr/bin/time -f %M true > /dev/null 2>&1; then
  peakOf() { /usr/bin/time -o "$folder/peak" -f %M "$@" > "$folder/out" 2> "$folder/err"; cat "$folder/peak"; }
elif command -v python3 > /dev/null; then
  peakOf() {
    python3 -c 'import resource, subprocess, sys
subprocess.run(sys.argv[2:], stdout=open(sys.argv[1], "w"), check=True)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)' "$folder/out" "$@" 2> "$folder/err"
  }
else
  skip "neither GNU time nor python3 to measure the peak resident memory"
fi

table=$folder/big.csv
awk -v rows=$blockRows -v every=$markerEvery 'BEGIN {
  for (i = 0; i < rows; i++) {
    mark = i % every == 0 ? (i == 0 ? "8" : "1") : ""
    printf "%.4f,%.3f,%.3f,%.3f,%.3f,%.3f,%.3f,%.3f,%s\n", i / 256, 20 * sin(i / 7), -20 * cos(i / 11),
           i % 97 - 48.5, 10 * sin(i / 3), 10 * cos(i / 5), -7.25, 12.5, mark
  }
}' > "$folder/block"
printf 'time,O4,O3,Fz,F3,F4,Cz,AUX,Marker\n' > "$table"
for ((k = 0; k < blocks; k += 64)); do
  for ((j = 0; j < 64; j++)); do cat "$folder/block"; done
done >> "$table"
rows=$((blockRows * blocks))
echo "table: $(($(stat -c %s "$table") / 1048576)) MB, $rows rows, $((rows / markerEvery)) markers"

# Every "8" (one a block, all through the file) averaged, and a sweep that
# ends 10 rows before the file does.
peak=$(peakOf "$report" --frequency 256 --channels O4-Fz,O3 --markers Marker \
  --od "$table@8#all" --os "$table@$((rows - 85))" --csv) || {
  cat "$folder/err"
  exit 1
}
cat "$folder/out"
grep -q "8#all,$blocks,0," "$folder/out" || { echo "FAIL: the average is not of $blocks sweeps"; exit 1; }
echo "peak resident memory: $peak kB (limit $limitKb kB)"
((peak < limitKb)) || { echo "FAIL: more than $limitKb kB"; exit 1; }
