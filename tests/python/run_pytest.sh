#!/usr/bin/env bash
# Runs one test file of the Python module with pytest:
#
#   bash run_pytest.sh /usr/bin/python3 tests/python/test_coefficient.py
#
# Exits 77 (skip) when that Python has no pytest or NumPy, and when pytest
# skipped every test of the file (each with its reason in the output).  Any
# other status of pytest is passed on: 5, no test collected, fails like an
# error.  No cache folder and no byte code are written beside the tests.
set -u
python=$1
shift
if ! "$python" -c 'import pytest, numpy' 2>/dev/null; then
  echo "SKIP: $python has no pytest or numpy (Debian: python3-pytest, python3-numpy)"
  exit 77
fi
export PYTHONDONTWRITEBYTECODE=1
output=$(mktemp "${TMPDIR:-/tmp}/vexlan-pytest.XXXXXX") || exit 2
trap 'rm -f -- "$output"' EXIT
"$python" -m pytest -p no:cacheprovider -q -rs "$@" | tee -- "$output"
status=${PIPESTATUS[0]}
# pytest's last line counts the outcomes: "3 skipped in 0.01s" alone is a skip.
if ((status == 0)) && tail -n 1 -- "$output" | grep -Eq '^[0-9]+ skipped in '; then
  # Each reason once, in the form run-all's list of skips reads.
  grep -E '^SKIPPED \[[0-9]+\] ' -- "$output" | sed -E 's/^SKIPPED \[[0-9]+\] [^ ]+: /SKIP: /' | sort -u
  exit 77
fi
exit "$status"
