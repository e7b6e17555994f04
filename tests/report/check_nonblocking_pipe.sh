#!/usr/bin/env bash
# A report of more than 1 MB written to a non-blocking pipe whose reader
# takes small pieces slowly: the writes meet a full pipe (EAGAIN) again and
# again, wait for it to drain, and every byte arrives, with status 0 and
# nothing on standard error.
#
#   bash check_nonblocking_pipe.sh build/vexlan-report examples
set -u
if [[ $# -ne 2 ]]; then
  echo "usage: check_nonblocking_pipe.sh <vexlan-report> <examples dir>" >&2
  exit 2
fi
if ! command -v python3 >/dev/null; then
  echo "SKIP: python3 is needed to hand the report a non-blocking pipe"
  exit 77
fi
report=$(realpath -- "$1")
examples_dir=$(realpath -- "$2")
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vexlan-report-nonblocking.XXXXXX") || exit 2
trap 'rm -rf -- "$scratch"' EXIT
cd -- "$scratch" || exit 2
cp -- "$examples_dir/od.dat" "$examples_dir/os.dat" .

# 150 x 150 pairs: a table of about 1.2 MB, some twenty times the pipe's buffer.
arguments=(--frequency 1000 --jobs 2)
for _ in $(seq 150); do arguments+=(--od od.dat@301 --os os.dat@301); done
"$report" "${arguments[@]}" >expected 2>expected-errors
status=$?
if [[ $status -ne 0 || -s expected-errors ]]; then
  echo "FAIL: the report to a file: status $status, standard error:"
  cat expected-errors
  exit 1
fi
if [[ $(stat -c %s expected) -lt 1000000 ]]; then
  echo "FAIL: the report is only $(stat -c %s expected) bytes, less than 1 MB"
  exit 1
fi

python3 - "$report" "${arguments[@]}" <<'PYTHON'
import os
import subprocess
import sys
import time

read_end, write_end = os.pipe()
os.set_blocking(write_end, False)
program = subprocess.Popen(sys.argv[1:], stdout=write_end, stderr=subprocess.PIPE)
os.close(write_end)
received = bytearray()
while True:
    piece = os.read(read_end, 4096)
    if not piece:
        break
    received += piece
    time.sleep(0.0005)
errors = program.stderr.read()
status = program.wait()
expected = open("expected", "rb").read()
problems = []
if status != 0:
    problems.append(f"status {status}")
if errors:
    problems.append("standard error: " + errors.decode(errors="replace").strip())
if bytes(received) != expected:
    problems.append(f"{len(received)} bytes arrived of the {len(expected)} expected, or others")
for problem in problems:
    print("FAIL:", problem)
sys.exit(1 if problems else 0)
PYTHON
