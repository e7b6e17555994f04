#!/usr/bin/env bash
# Runs every end-to-end case once with the program under valgrind.
#
#   bash tests/faults/e2e_under_valgrind.sh build-valgrind/vexlan
#
# Needs a dynamically linked build without sanitizers (valgrind can run
# neither a sanitizer build nor the statically linked release).  Valgrind
# holds x87 intermediate results in 64-bit doubles only; a case whose output
# depended on the 64-bit significand would show up here as a difference.
set -u
here=$(cd -- "$(dirname -- "$0")" && pwd)
if [[ $# -ne 1 ]]; then
  echo "usage: e2e_under_valgrind.sh <vexlan binary>" >&2
  exit 2
fi
if ! command -v valgrind > /dev/null; then
  echo "valgrind is not installed" >&2
  exit 2
fi
export VEXLAN_VALGRIND_PROGRAM
VEXLAN_VALGRIND_PROGRAM=$(realpath -- "$1")
cases=("$here"/../e2e/cases/*/)
# One case per core; xargs ends with status 123 when any case failed.
if printf '%s\0' "${cases[@]}" |
  xargs -0 -n 1 -P "$(nproc)" bash "$here/../run_case.sh" "$here/valgrind-vexlan"; then
  echo "valgrind: all ${#cases[@]} end-to-end cases pass"
else
  echo "valgrind: end-to-end cases failed under valgrind (see FAIL lines above)"
  exit 1
fi
