#!/usr/bin/env bash
# Checks that a build and its install tell one version and name the method
# description where it is:
#
#   bash check_release.sh SOURCE_TREE BUILD_FOLDER 1.1.0
#
#   1. help page 1's title line (51 characters), vexlan(1), vexlan-report(1),
#      vexlan-report --version and the top entry of debian/changelog all
#      name the version that CMake's project() gives;
#   2. the program in the build folder names docs/method.md in help page 1
#      and in the result block;
#   3. cmake --install into a scratch prefix: the installed vexlan, run on a
#      copy of the installed examples, names the installed method.md in
#      both places, and that file is there;
#   4. with "pages" (a build with the renderer): the installed vexlan-report
#      writes a PDF and a PNG page through the install's renderer, and with
#      that renderer gone says so in one line, status 1, before any pair.
set -u
if [[ $# -lt 3 || $# -gt 4 ]]; then
  echo "usage: check_release.sh <source tree> <build folder> <version> [pages]" >&2
  exit 2
fi
source_tree=$(realpath -- "$1")
build=$(realpath -- "$2")
version=$3
pages=${4:-}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vexlan-release.XXXXXX") || exit 2
trap 'rm -rf -- "$scratch"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The help pages, then a calculation on the examples: every screen line the
# checks below look at, without the CR of the line ends.
session() {  # program folder
  printf '2\n\n\n\n1\n1000\nod.dat\n301\n2\nos.dat\n301\n3\n' >"$scratch/answers"
  (cd "$2" && "$1" <"$scratch/answers" 2>&1) | tr -d '\r'
}
# Help page 1 runs from the first rule to the first pause line.
rule=$(printf '%051d' 0 | tr 0 -)
help_page_one() { awk -v rule="$rule" '$0 == rule { inside = 1 } inside { print } /press ENTER/ { exit }'; }
# A line that names the document: the lead and the path where both fit the
# width, the path alone where only it fits, else the fallback.
naming_line() {  # lead path width fallback
  if ((${#1} + ${#2} <= $3)); then
    echo "$1$2"
  elif ((${#2} <= $3)); then
    echo "$2"
  else
    echo "$4"
  fi
}
result_reference() { grep -A1 -x 'method and reading of the coefficient:' | tail -n 1; }

# 1. One version.
screens=$(session "$build/vexlan" "$source_tree/examples")
title=$(help_page_one <<<"$screens" | sed -n 2p)
[[ ${#title} -eq 51 ]] || fail "help page 1's title line has ${#title} characters, not 51: '$title'"
[[ $title == "VEXLAN version $version "* ]] || fail "help page 1's title does not name version $version: '$title'"
for page in vexlan vexlan-report; do
  th=$(grep -m1 '^\.TH' "$build/installed/man/$page.1")
  [[ $th == *"\"VEXLAN $version\""* ]] || fail "$page(1) does not name VEXLAN $version: $th"
done
report_version=$("$build/vexlan-report" --version)
[[ $report_version == "vexlan-report $version" ]] || fail "vexlan-report --version says '$report_version'"
changelog_version=$(sed -n '1s/^vexlan (\([^)]*\)).*/\1/p' "$source_tree/debian/changelog")
[[ $changelog_version == "$version" ]] ||
  fail "debian/changelog's top entry is version '$changelog_version', CMake's project() says $version"

# 2. The build folder's program names the document of the source tree.
grep -qx 'further reading: docs/method.md' <<<"$(help_page_one <<<"$screens")" ||
  fail "help page 1 of the build folder's vexlan does not name docs/method.md"
[[ $(result_reference <<<"$screens") == 'VEXLAN documentation, docs/method.md' ]] ||
  fail "the result block of the build folder's vexlan says '$(result_reference <<<"$screens")'"

# 3. An install elsewhere names its own copy.
prefix=$scratch/prefix
if ! cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1; then
  cat "$scratch/install.log"
  echo "FAIL: cmake --install"
  exit 1
fi
document=$prefix/share/doc/vexlan/method.md
[[ -f $document ]] || fail "the install holds no $document"
cp -R -- "$prefix/share/doc/vexlan/examples" "$scratch/examples"
installed=$(session "$prefix/bin/vexlan" "$scratch/examples")
reference=$(result_reference <<<"$installed")
expected=$(naming_line 'VEXLAN documentation, ' "$document" 78 'VEXLAN documentation, method.md')
[[ $reference == "$expected" ]] ||
  fail "the installed vexlan's result block says '$reference', not '$expected'"
help_line=$(help_page_one <<<"$installed" | sed -n 12p)
expected=$(naming_line 'further reading: ' "$document" 51 'further reading: method.md, VEXLAN documentation')
[[ $help_line == "$expected" ]] || fail "the installed vexlan's help page 1 says '$help_line', not '$expected'"
[[ $(help_page_one <<<"$installed" | wc -l) -eq $(help_page_one <<<"$screens" | wc -l) ]] ||
  fail "help page 1 of the installed vexlan has other lines than the build folder's"

# 4. The install's renderer, found from the installed program alone (the
#    build folder's is never taken).
if [[ $pages == pages ]]; then
  renderer=$(find "$prefix" -name vexlan-pages.so)
  [[ -n $renderer ]] || fail "the install holds no vexlan-pages.so"
  pair=(--frequency 1000 --od od.dat@301 --os os.dat@301)
  for plot in report.pdf report.png; do
    (cd "$scratch/examples" && "$prefix/bin/vexlan-report" "${pair[@]}" --plot "$scratch/$plot" \
       >/dev/null 2>"$scratch/stderr") || fail "the installed vexlan-report --plot $plot: $(cat "$scratch/stderr")"
  done
  [[ $(head -c 5 "$scratch/report.pdf" 2>/dev/null) == %PDF- ]] || fail "the installed vexlan-report wrote no PDF"
  [[ $(head -c 4 "$scratch/report-1.png" 2>/dev/null) == $'\x89PNG' ]] || fail "the installed vexlan-report wrote no PNG"
  if [[ -n $renderer ]]; then
    rm -f -- "$renderer"
    (cd "$scratch/examples" && "$prefix/bin/vexlan-report" "${pair[@]}" --plot "$scratch/gone.pdf" \
       >"$scratch/stdout" 2>"$scratch/stderr")
    status=$?
    expected="vexlan-report: cannot write the plot $scratch/gone.pdf: cannot load the page renderer: $renderer: cannot open shared object file: No such file or directory"
    [[ $status -eq 1 && $(cat "$scratch/stderr") == "$expected" && ! -s $scratch/stdout && ! -e $scratch/gone.pdf ]] ||
      fail "without its renderer the installed vexlan-report ended with status $status, stdout '$(cat "$scratch/stdout")', stderr '$(cat "$scratch/stderr")'"
  fi
fi

if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "ok: version $version everywhere; method description at docs/method.md and $document"
