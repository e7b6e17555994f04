#!/usr/bin/env bash
# Builds the Debian source package of a source tree and checks the result as
# a Debian reviewer and then a user would meet it:
#
#   bash check_package.sh /path/to/vexlan 1.1.0
#
#   1. dpkg-buildpackage -us -uc -b on a copy of the tree (the tree itself
#      gets no build folder and no package);
#   2. lintian --pedantic on the .changes: no error and no warning;
#      blhc --all on the build log: no hardening flag missing; both programs
#      with RELRO, BIND_NOW and PIE, their own functions calling the stack
#      protector's __stack_chk_fail;
#   3. the package's files, its version, every shared library the programs
#      need named in Depends, the static vexlan's libraries in Built-Using;
#      cmake --install of the same build gives the same files;
#   4. the installed vexlan on a copy of the installed examples, a scripted
#      dialogue, which must give the example's coefficient; the installed
#      vexlan-report --version, the report of the same pair, its PDF and
#      the pair converted to 500 Hz; the installed examples stay as they
#      were, and their scripts, run as examples/README.md says, write the
#      same recordings again;
#   5. each manual page rendered by man and by groff, without a warning;
#   6. python3-vexlan: the module and its metadata where Debian's python3
#      finds them, its Depends, and the installed module on the installed
#      examples.
# Exits 77 (skip) when a tool or a Build-Depends package is missing.
set -u

if [[ $# -ne 2 ]]; then
  echo "usage: check_package.sh <source tree> <version>" >&2
  exit 2
fi
source_tree=$(realpath -- "$1")
version=$2

for tool in dpkg-buildpackage dpkg-checkbuilddeps dh dpkg-deb dpkg-query lintian blhc man groff col \
            readelf objdump ldd cmake; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is missing (Debian packages dpkg-dev, debhelper, lintian, blhc, man-db, groff)"
    exit 77
  fi
done
if ! unmet=$(cd "$source_tree" && dpkg-checkbuilddeps 2>&1); then
  echo "SKIP: the package's build dependencies are not installed: $unmet"
  exit 77
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vexlan-package.XXXXXX") || exit 2
trap 'rm -rf -- "$scratch"' EXIT

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# 1. The package, from the tree's files as they are now (a checkout's
#    uncommitted changes included, its build folders left out).
tree=$scratch/vexlan-$version
mkdir -p "$tree"
if git -C "$source_tree" rev-parse --show-toplevel >/dev/null 2>&1; then
  (cd "$source_tree" && git ls-files -z --cached --others --exclude-standard |
     while IFS= read -r -d '' file; do [[ -e $file ]] && printf '%s\0' "$file"; done |
     tar --null -T - -cf -) | tar -xf - -C "$tree"
else
  tar -C "$source_tree" --exclude='./build*' --exclude='./.git' -cf - . | tar -xf - -C "$tree"
fi
jobs=${VEXLAN_JOBS:-4}
if ! (cd "$tree" && DEB_BUILD_OPTIONS="parallel=$jobs" dpkg-buildpackage -us -uc -b) \
       >"$scratch/build.log" 2>&1; then
  tail -n 40 "$scratch/build.log"
  echo "FAIL: dpkg-buildpackage -us -uc -b"
  exit 1
fi
deb=$scratch/vexlan_${version}_$(dpkg-architecture -qDEB_HOST_ARCH 2>/dev/null || dpkg --print-architecture).deb
changes=${deb%.deb}.changes
if [[ ! -f $deb || ! -f $changes ]]; then
  echo "FAIL: dpkg-buildpackage made no $(basename -- "$deb") and .changes: $(ls "$scratch")"
  exit 1
fi
[[ $(dpkg-deb -f "$deb" Version) == "$version" ]] ||
  fail "package version $(dpkg-deb -f "$deb" Version), not $version"

# 2. What a reviewer runs first.
lintian --pedantic --fail-on error,warning "$changes" >"$scratch/lintian.log" 2>&1
status=$?
grep -v 'running with root privileges is not recommended' "$scratch/lintian.log"
[[ $status -eq 0 ]] || fail "lintian reports errors or warnings (status $status)"
blhc --all "$scratch/build.log" >"$scratch/blhc.log" 2>&1 ||
  fail "blhc finds hardening flags missing: $(head -n 5 "$scratch/blhc.log")"

# Every binary package of the source package, unpacked into one root, as
# installing them all would lay them out (the debug symbols left out).
root=$scratch/root
for package in "$scratch"/*.deb; do
  [[ $package == *-dbgsym_* ]] && continue
  dpkg-deb -x "$package" "$root" || { echo "FAIL: dpkg-deb -x $(basename -- "$package")"; exit 1; }
done
programs=(vexlan vexlan-report)
# vexlan-report's PDF and PNG renderer, which it loads from its private folder.
renderer=$root/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null)/vexlan/vexlan-pages.so
for program in "${programs[@]}"; do
  binary=$root/usr/bin/$program
  [[ -x $binary ]] || { fail "no /usr/bin/$program"; continue; }
  readelf -hW "$binary" | grep -q 'DYN (Position-Independent Executable' ||
    fail "$program is not position-independent"
done
[[ -f $renderer ]] || fail "no ${renderer#"$root"}"
for binary in "${programs[@]/#/$root/usr/bin/}" "$renderer"; do
  [[ -f $binary ]] || continue
  readelf -lW "$binary" | grep -q GNU_RELRO || fail "$(basename -- "$binary") has no RELRO segment"
  readelf -dW "$binary" | grep -q 'FLAGS.*BIND_NOW' || fail "$(basename -- "$binary") is not linked with BIND_NOW"
done

# 3. Its files.
doc=$root/usr/share/doc/vexlan
for file in copyright changelog.gz method.md examples/od.dat examples/os.dat examples/README.md; do
  [[ -f $doc/$file ]] || fail "missing /usr/share/doc/vexlan/$file"
done
grep -q '^License: Expat' "$doc/copyright" || fail "the copyright file names no Expat license"
[[ $(zcat "$doc/changelog.gz" | head -n 1) == "vexlan ($version) "* ]] ||
  fail "the installed changelog does not start with version $version"
installed_programs=$(cd "$root/usr/bin" && ls)
[[ $installed_programs == $(printf '%s\n' "${programs[@]}" | sort) ]] ||
  fail "programs in /usr/bin: $(echo $installed_programs), expected ${programs[*]}"
depends=$(dpkg-deb -f "$deb" Depends)
depended_packages=$(tr ',' '\n' <<<"$depends" | awk '{ print $1 }')
for program in "${programs[@]}"; do
  [[ -f $root/usr/share/man/man1/$program.1.gz ]] || fail "no manual page for $program"
done
for binary in "${programs[@]/#/$root/usr/bin/}" "$renderer"; do
  [[ -f $binary ]] || continue
  program=$(basename -- "$binary")
  # Each shared library it needs comes from a package it depends on; ldd
  # names the dynamic loader by its path alone.
  for library in $(readelf -d "$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    path=$(ldd "$binary" | awk -v lib="$library" '$1 == lib { print $3 } $1 ~ "/" lib "$" { print $1 }')
    owner=$(dpkg-query -S "$path" 2>/dev/null || dpkg-query -S "$(realpath -- "$path")" 2>/dev/null)
    owner=${owner%%:*}
    if [[ -z $owner ]]; then
      fail "$program needs $library ($path), which no installed package provides"
    elif ! grep -Fxq -- "$owner" <<<"$depended_packages"; then
      fail "$program needs $library from $owner, but Depends is: $depends"
    fi
  done
done
# The package's vexlan-report has every optional part: --resample through
# libsamplerate, which it loads when it converts (and --json, checked
# below); EDF/BDF files it reads itself, edflib only writing the tests'
# fixtures at build time; the pages' fonts, the CJK fallback's file named in
# the renderer.
for runtime in libsamplerate fonts-dejavu-core fonts-wqy-microhei; do
  grep -q "^$runtime" <<<"$depended_packages" || fail "Depends names no $runtime package: $depends"
done
grep -qF /usr/share/fonts/truetype/wqy/wqy-microhei.ttc "$renderer" ||
  fail "the page renderer was built without the CJK fallback font"
# The static vexlan holds the C library and the C++ runtime: their source
# packages, at the versions built with, are named in Built-Using.
built_using=$(dpkg-deb -f "$deb" Built-Using)
if readelf -d "$root/usr/bin/vexlan" | grep -q '(NEEDED)'; then
  fail "vexlan is linked dynamically"
fi
for source_package in glibc gcc-12; do
  grep -Eq "(^|, )$source_package \(= [^)]+\)" <<<"$built_using" ||
    fail "Built-Using names no $source_package: '$built_using'"
done

# The stack protector: hardening-check looks for __stack_chk_fail among the
# dynamic symbols, which the static vexlan has none of, and so calls it
# unprotected.  blhc above finds the flag on every compiler command of the
# build log; here the programs' own functions, in the build folder's
# unstripped programs, call __stack_chk_fail.
build_dir=$(find "$tree" -maxdepth 1 -type d -name 'obj-*' | head -n 1)
for program in "${programs[@]}"; do
  protected=$(objdump -d --no-show-raw-insn "$build_dir/$program" 2>/dev/null |
                awk '/^[0-9a-f]+ <.*>:$/ { own = $2 ~ /^<_ZN6vexlan/ }
                     own && /call.*<__stack_chk_fail(@plt)?>/ { count++ } END { print count + 0 }')
  ((protected > 0)) || fail "no function of $program calls __stack_chk_fail: built without the stack protector?"
done

# cmake --install of the package's build gives the same files under its
# prefix as the packages under /usr (less their own lintian files and the
# copyright and changelog each further binary package carries).
# The Python module is an install component of its own (python3-vexlan).
if [[ -z $build_dir ]] || ! cmake --install "$build_dir" --prefix "$scratch/local" --strip \
                              >"$scratch/install.log" 2>&1 ||
   ! cmake --install "$build_dir" --prefix "$scratch/local" --strip --component python \
       >>"$scratch/install.log" 2>&1; then
  cat "$scratch/install.log" 2>/dev/null
  fail "cmake --install of the package's build folder"
fi
(cd "$root/usr" && find . -type f ! -path './share/lintian/*' \
   \( ! -path './share/doc/*' -o -path './share/doc/vexlan/*' \) | sort) >"$scratch/package.files"
(cd "$scratch/local" && find . -type f | sort) >"$scratch/install.files"
diff "$scratch/package.files" "$scratch/install.files" >/dev/null ||
  fail "cmake --install and the package hold different files: $(diff "$scratch/package.files" "$scratch/install.files")"
# The scripts that write the examples are programs, installed and packaged
# (dh_fixperms leaves the modes of examples/ folders as they are).
for script in make_examples.sh make_recordings.py; do
  for installed in "$scratch/local/share/doc/vexlan/examples/$script" "$doc/examples/$script"; do
    [[ $(stat -c %a "$installed" 2>&1) == 755 ]] ||
      fail "${installed#"$scratch"/} has mode $(stat -c %a "$installed" 2>&1), not 755: ./$script would not run"
  done
done

# 4. The installed programs on a copy of the installed examples, as the
#    README tells a user to try them.
examples=$scratch/my-examples
cp -R -- "$doc/examples" "$examples"
ls -l --time-style=+%s.%N "$doc/examples" >"$scratch/examples.before"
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
# Unpacked here, the program finds the package's method description beside
# it; installed under /usr, it names /usr/share/doc/vexlan/method.md.
reference=$(grep -A1 -Fx 'method and reading of the coefficient:' "$scratch/screen" | tail -n 1)
expected="VEXLAN documentation, $doc/method.md"
((${#expected} <= 78)) || expected=$doc/method.md
((${#expected} <= 78)) || expected='VEXLAN documentation, method.md'
[[ $reference == "$expected" ]] ||
  fail "installed vexlan names '$reference' for the method, not '$expected'"

report_version=$("$root/usr/bin/vexlan-report" --version 2>"$scratch/report.stderr")
status=$?
[[ $status -eq 0 ]] || fail "installed vexlan-report --version ended with status $status"
[[ $report_version == "vexlan-report $version" ]] ||
  fail "installed vexlan-report --version says '$report_version', not vexlan-report $version"
report=$(cd "$examples" && "$root/usr/bin/vexlan-report" --frequency 1000 --od od.dat@301 \
           --os os.dat@301 --csv 2>"$scratch/report.stderr")
status=$?
[[ $status -eq 0 ]] || fail "installed vexlan-report on the examples ended with status $status"
grep -q '^od.dat,301,os.dat,301,.*," -.68",' <<<"$report" ||
  fail "installed vexlan-report on the examples did not give -.68: $report"

json=$(cd "$examples" && "$root/usr/bin/vexlan-report" --frequency 1000 --od od.dat@301 \
         --os os.dat@301 --json 2>"$scratch/report.stderr")
grep -q '"coefficient_bits": "0xBF2E15B8"' <<<"$json" ||
  fail "installed vexlan-report --json did not give the example's bits: $json"

# A PDF through the package's renderer, a conversion through the
# libsamplerate the program loads.
(cd "$examples" && "$root/usr/bin/vexlan-report" --frequency 1000 --od od.dat@301 --os os.dat@301 \
   --plot "$scratch/report.pdf" >/dev/null 2>"$scratch/report.stderr") ||
  fail "installed vexlan-report --plot report.pdf: $(cat "$scratch/report.stderr")"
[[ $(head -c 5 "$scratch/report.pdf" 2>/dev/null) == %PDF- ]] || fail "installed vexlan-report wrote no PDF"
resampled=$(cd "$examples" && "$root/usr/bin/vexlan-report" --frequency 1000 --resample 500 --od od.dat@301 \
              --os os.dat@301 --csv 2>"$scratch/report.stderr")
grep -q '^od.dat,151,os.dat,151,.*,0xBF4E6C74,' <<<"$resampled" ||
  fail "installed vexlan-report --resample 500 did not give 0xBF4E6C74: $resampled $(cat "$scratch/report.stderr")"

ls -l --time-style=+%s.%N "$doc/examples" | cmp -s - "$scratch/examples.before" ||
  fail "the programs changed the installed examples folder"

# The copy's scripts, run as examples/README.md says, write the same
# recordings again.
rewritten=$scratch/rewritten
cp -R -- "$doc/examples" "$rewritten"
if ! (cd "$rewritten" && ./make_examples.sh && ./make_recordings.py) >"$scratch/scripts.log" 2>&1; then
  fail "./make_examples.sh and ./make_recordings.py in a copy of the examples: $(cat "$scratch/scripts.log")"
elif ! diff -r -- "$doc/examples" "$rewritten" >"$scratch/scripts.diff"; then
  fail "the examples' scripts do not write the installed recordings again: $(cat "$scratch/scripts.diff")"
fi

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

# 6. The Python module, as Debian's python3 imports it once installed.
python_deb=$scratch/python3-vexlan_${version}_$(dpkg-architecture -qDEB_HOST_ARCH 2>/dev/null || dpkg --print-architecture).deb
python_root=$scratch/python-root
if [[ ! -f $python_deb ]]; then
  fail "dpkg-buildpackage made no $(basename -- "$python_deb")"
elif dpkg-deb -x "$python_deb" "$python_root"; then
  site=$python_root/usr/lib/python3/dist-packages
  [[ -f $site/vexlan/__init__.py ]] || fail "python3-vexlan has no /usr/lib/python3/dist-packages/vexlan/__init__.py"
  [[ -f $site/vexlan-$version.dist-info/METADATA ]] ||
    fail "python3-vexlan has no /usr/lib/python3/dist-packages/vexlan-$version.dist-info/METADATA"
  compgen -G "$site/vexlan/_vexlan.cpython-*.so" >/dev/null ||
    fail "python3-vexlan has no compiled module in /usr/lib/python3/dist-packages/vexlan"
  python_depends=$(dpkg-deb -f "$python_deb" Depends)
  for needed in python3-numpy 'python3 ('; do
    grep -Fq -- "$needed" <<<"$python_depends" || fail "python3-vexlan does not depend on $needed: $python_depends"
  done
  if [[ -x /usr/bin/python3 ]] && /usr/bin/python3 -c 'import numpy' 2>/dev/null; then
    bits=$(cd "$examples" && PYTHONPATH=$site PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 -c '
import importlib.metadata
import vexlan
od = vexlan.read_recording("od.dat", 301, 1000)
os = vexlan.read_recording("os.dat", 301, 1000)
print(vexlan.__version__, importlib.metadata.version("vexlan"), vexlan.coefficient(od, os, 1000).bits)' 2>&1)
    [[ $bits == "$version $version 0xBF2E15B8" ]] ||
      fail "the installed module on the examples gave '$bits' (version, metadata's version, bits), not '$version $version 0xBF2E15B8'"
  fi
else
  fail "dpkg-deb -x $(basename -- "$python_deb")"
fi

if [[ $failures -gt 0 ]]; then
  echo "$failures check(s) failed for $(basename -- "$deb")"
  exit 1
fi
echo "ok: $(basename -- "$deb") (Depends: $depends; Built-Using: $built_using)"
