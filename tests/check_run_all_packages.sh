#!/usr/bin/env bash
# tests/run-all installs what the tests and the package build need: its
# package list holds every Build-Depends of debian/control (less CMake,
# which run-all needs to start) and every Debian package that a test's or
# the configure's skip reason names, "(Debian: NAME, ...)".
#
#   bash tests/check_run_all_packages.sh SOURCE   -> status 0, or each package missing
set -u
source_dir=$1
failed=0

# run-all's list: the lines between "packages=(" and ")", less comments.
listed=$(sed -n '/^packages=($/,/^)$/{ /^packages=(\|^)$/d; s/#.*//; p }' "$source_dir/tests/run-all" | tr -s ' \n' '\n\n')
[[ -n $listed ]] || { echo "FAIL: no package list found in tests/run-all"; exit 1; }

# Build-Depends: the field with its continuation lines, each entry's name.
build_depends=$(awk '/^Build-Depends:/ { field = 1; sub(/^Build-Depends:/, ""); print; next }
                     field && /^[ \t]/ { print; next } { field = 0 }' "$source_dir/debian/control" |
                  tr ',' '\n' | awk 'NF { print $1 }' | sed 's/^debhelper-compat$/debhelper/' | grep -vx cmake)
# Skip reasons that name packages, in the build files and the tests.
named=$(grep -rhoE '\(Debian( packages|:) [a-z0-9.+-]+([ ,]+[a-z0-9.+-]+)*' \
          "$source_dir"/CMakeLists.txt "$source_dir"/cmake "$source_dir"/tests "$source_dir"/fuzz "$source_dir"/python |
        sed -E 's/^\(Debian( packages|:) //' | tr -s ', ' '\n\n')

for package in $build_depends $named; do
  if ! grep -Fxq -- "$package" <<<"$listed"; then
    echo "FAIL: tests/run-all does not install $package"
    failed=1
  fi
done
((failed)) || echo "ok: run-all installs the Build-Depends and every package a skip names"
exit "$failed"
