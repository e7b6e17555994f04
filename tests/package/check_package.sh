#!/usr/bin/env bash
# Builds the Debian package of a build folder and checks it as a user would
# meet it once installed:
#
#   bash check_package.sh build 1.1.0 vexlan vexlan-report
#
#   1. cpack -G DEB into a scratch folder (the build folder gets no package);
#   2. dpkg -x into a scratch root: the programs named, one manual page each,
#      the documents, every shared library the programs need named in Depends;
#      cmake --install into another scratch prefix gives the same files;
#   3. the installed vexlan on the installed example recordings, a scripted
#      dialogue, which must give the example's coefficient;
#   4. the installed vexlan-report --version, and the report of the same
#      example pair, when it is packaged; neither may touch the examples;
#   5. each manual page rendered by man and by groff, without a warning;
#   6. lintian on the package: no error and no warning.
# Exits 77 (skip) when dpkg-dev or lintian is missing.
set -u

if [[ $# -lt 3 ]]; then
  echo "usage: check_package.sh <build folder> <version> <program>..." >&2
  exit 2
fi
build=$(realpath -- "$1")
version=$2
shift 2
programs=("$@")

for tool in cpack dpkg-deb dpkg-shlibdeps dpkg-query file lintian man groff col readelf ldd; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is missing (Debian packages dpkg-dev, file, lintian, man-db, groff)"
    exit 77
  fi
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vexlan-package.XXXXXX") || exit 2
trap 'rm -rf -- "$scratch"' EXIT
root="$scratch/root"

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# 1. The package.
if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log"
  echo "FAIL: cpack -G DEB"
  exit 1
fi
packages=("$scratch"/out/vexlan_*.deb)
if [[ ${#packages[@]} -ne 1 || ! -f ${packages[0]} ]]; then
  echo "FAIL: cpack made no single vexlan_*.deb: ${packages[*]}"
  exit 1
fi
deb=${packages[0]}
[[ $(dpkg-deb -f "$deb" Version) == "$version" ]] ||
  fail "package version $(dpkg-deb -f "$deb" Version), not $version"

# 2. Its files.
dpkg-deb -x "$deb" "$root" || { echo "FAIL: dpkg-deb -x"; exit 1; }
doc="$root/usr/share/doc/vexlan"
for file in copyright changelog.gz method.md examples/od.dat examples/os.dat examples/README.md; do
  [[ -f $doc/$file ]] || fail "missing /usr/share/doc/vexlan/$file"
done
installed_programs=$(cd "$root/usr/bin" && ls)
[[ $installed_programs == $(printf '%s\n' "${programs[@]}" | sort) ]] ||
  fail "programs in /usr/bin: $(echo $installed_programs), expected ${programs[*]}"
depends=$(dpkg-deb -f "$deb" Depends)
# The package names in Depends, one a line, without their versions.
depended_packages=$(tr ',' '\n' <<<"$depends" | awk '{ print $1 }')
for program in "${programs[@]}"; do
  [[ -f $root/usr/share/man/man1/$program.1.gz ]] || fail "no manual page for $program"
  # Each shared library the program needs comes from a package it depends on.
  for library in $(readelf -d "$root/usr/bin/$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    path=$(ldd "$root/usr/bin/$program" | awk -v lib="$library" '$1 == lib { print $3 }')
    owner=$(dpkg-query -S "$path" 2>/dev/null || dpkg-query -S "$(realpath -- "$path")" 2>/dev/null)
    owner=${owner%%:*}
    if [[ -z $owner ]]; then
      fail "$program needs $library ($path), which no installed package provides"
    elif ! grep -Fxq -- "$owner" <<<"$depended_packages"; then
      fail "$program needs $library from $owner, but Depends is: $depends"
    fi
  done
done

# cmake --install from the same build folder gives the same files under
# its prefix as the package under /usr.
if ! cmake --install "$build" --prefix "$scratch/local" --strip >"$scratch/install.log" 2>&1; then
  cat "$scratch/install.log"
  fail "cmake --install"
fi
(cd "$root/usr" && find . -type f | sort) >"$scratch/package.files"
(cd "$scratch/local" && find . -type f | sort) >"$scratch/install.files"
diff "$scratch/package.files" "$scratch/install.files" >/dev/null ||
  fail "cmake --install and the package hold different files: $(diff "$scratch/package.files" "$scratch/install.files")"

# 3. The installed program on the installed example recordings.
examples="$doc/examples"
ls -l --time-style=+%s.%N "$examples" >"$scratch/examples.before"
printf '1\n1000\nod.dat\n301\n2\nos.dat\n301\n3\n' >"$scratch/answers"
(cd "$examples" && "$root/usr/bin/vexlan" <"$scratch/answers" >"$scratch/stdout" 2>"$scratch/stderr")
status=$?
[[ $status -eq 0 ]] || fail "installed vexlan ended with status $status"
[[ -s $scratch/stderr ]] && fail "installed vexlan wrote to standard error: $(cat "$scratch/stderr")"
tr -d '\r' <"$scratch/stdout" >"$scratch/screen"
grep -Fxq 'vexlan coefficient is  -.68' "$scratch/screen" ||
  fail "installed vexlan did not show 'vexlan coefficient is  -.68'"
grep -Fxq 'VEXLAN collapsed to DOS' "$scratch/screen" ||
  fail "installed vexlan did not end with its closing screen"

# 4. The report program, when packaged.
if [[ -x $root/usr/bin/vexlan-report ]]; then
  report_version=$("$root/usr/bin/vexlan-report" --version 2>"$scratch/report.stderr")
  status=$?
  [[ $status -eq 0 ]] || fail "installed vexlan-report --version ended with status $status"
  grep -Fq "$version" <<<"$report_version" ||
    fail "installed vexlan-report --version says '$report_version', not $version"
  # The same pair as the dialogue above, as CSV: the console's field.
  report=$(cd "$examples" && "$root/usr/bin/vexlan-report" --frequency 1000 --od od.dat@301 \
             --os os.dat@301 --csv 2>"$scratch/report.stderr")
  status=$?
  [[ $status -eq 0 ]] || fail "installed vexlan-report on the examples ended with status $status"
  grep -q '^od.dat,301,os.dat,301,.*," -.68",' <<<"$report" ||
    fail "installed vexlan-report on the examples did not give -.68: $report"
fi

# Neither program created or changed a file beside the recordings.
ls -l --time-style=+%s.%N "$examples" | cmp -s - "$scratch/examples.before" ||
  fail "the programs changed the installed examples folder"

# 5. The manual pages: man renders them as lintian does, groff finds nothing
#    to warn about, and the page names the release.
for page in "$root"/usr/share/man/man1/*.1.gz; do
  name=$(basename -- "$page" .1.gz)
  LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
    man --warnings -E UTF-8 -l -Tutf8 -Z "$page" >/dev/null 2>"$scratch/man.stderr"
  [[ -s $scratch/man.stderr ]] && fail "man warns about $name(1): $(cat "$scratch/man.stderr")"
  zcat -- "$page" | groff -man -ww -z 2>"$scratch/groff.stderr"
  [[ -s $scratch/groff.stderr ]] && fail "groff warns about $name(1): $(cat "$scratch/groff.stderr")"
  rendered=$(LC_ALL=C.UTF-8 MANWIDTH=80 MANPAGER=cat man -l "$page" 2>/dev/null | col -bx)
  grep -q "^NAME" <<<"$rendered" || fail "$name(1) renders without a NAME section"
  grep -Eq "^ *$name +- " <<<"$rendered" || fail "$name(1) does not name $name"
  grep -q "VEXLAN $version" <<<"$rendered" || fail "$name(1) does not show VEXLAN $version"
done

# 6. lintian.
lintian --fail-on error,warning "$deb" >"$scratch/lintian.log" 2>&1
status=$?
grep -v 'running with root privileges is not recommended' "$scratch/lintian.log"
[[ $status -eq 0 ]] || fail "lintian reports errors or warnings (status $status)"

if [[ $failures -gt 0 ]]; then
  echo "$failures check(s) failed for $(basename -- "$deb")"
  exit 1
fi
echo "ok: $(basename -- "$deb") ($(dpkg-deb -f "$deb" Depends))"
