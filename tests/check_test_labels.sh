#!/usr/bin/env bash
# The labels of the tests (ctest -L LABEL) against the list a build without
# GoogleTest gives its one failing test, and that test itself:
#
#   bash tests/check_test_labels.sh SOURCE BUILD CXX "cases;docs;..."
#     -> status 0 when every label of BUILD is listed, and a configure of
#        SOURCE without GoogleTest fails `ctest -L LABEL` for each label,
#        saying what to do
set -u
source_dir=$1 build_dir=$2 compiler=$3
IFS=';' read -r -a listed <<<"$4"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vexlan-labels.XXXXXX") || exit 2
trap 'rm -rf -- "$scratch"' EXIT
failed=0

# ctest --print-labels: "All Labels:", then one indented label a line.  Run
# from a scratch folder that takes in the build's tests, so that its log
# does not overwrite the one of the ctest run this test is part of.
mkdir -p "$scratch/labels"
printf 'subdirs("%s")\n' "$(realpath -- "$build_dir")" >"$scratch/labels/CTestTestfile.cmake"
while read -r label; do
  [[ " ${listed[*]} " == *" $label "* ]] ||
    { echo "FAIL: label '$label' is missing from VEXLAN_TEST_LABELS (cmake/Features.cmake)"; failed=1; }
done < <(cd "$scratch/labels" && ctest --print-labels | sed -n 's/^  \([^ ]\)/\1/p')

# The same tree as if GoogleTest had not been installed yet.
if ! cmake -S "$source_dir" -B "$scratch/build" -DCMAKE_CXX_COMPILER="$compiler" \
       -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DVEXLAN_PYTHON=OFF >"$scratch/configure.log" 2>&1; then
  cat "$scratch/configure.log"
  echo "FAIL: configure without GoogleTest"
  exit 1
fi
for label in "${listed[@]}"; do
  if ctest --test-dir "$scratch/build" -L "^$label\$" --output-on-failure >"$scratch/ctest.log" 2>&1; then
    echo "FAIL: without GoogleTest, ctest -L $label passes"
    failed=1
  elif ! grep -q 'GoogleTest was not found when this build was configured: install googletest .* and run cmake again' \
         "$scratch/ctest.log"; then
    echo "FAIL: without GoogleTest, ctest -L $label fails without saying why:"
    cat "$scratch/ctest.log"
    failed=1
  fi
done
exit "$failed"
