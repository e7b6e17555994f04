#!/usr/bin/env bash
# vexlan-report's PDF and PNG renderer as a module of its own:
#   - the program needs none of the page libraries (librsvg, cairo, Pango,
#     fontconfig, GLib, gdk-pixbuf, ...) nor libsamplerate, and the module
#     needs librsvg and cairo and exports its entry point alone;
#   - --plot x.pdf and --plot x.png load the build folder's module and write
#     their files through it;
#   - a copy of the program with its module missing, not a shared object,
#     without the entry point or of another version: one line on stderr
#     naming the plot, the module and why, status 1, before any pair is
#     computed (nothing on stdout), no plot file.
#
#   bash check_renderer_module.sh build/vexlan-report examples readelf build/tests/report/foreign-renderers
set -u
if [[ $# -ne 4 ]]; then
  echo "usage: check_renderer_module.sh <vexlan-report> <examples dir> <readelf> <foreign renderers dir>" >&2
  exit 2
fi
report=$(realpath -- "$1")
examples_dir=$(realpath -- "$2")
readelf=$3
foreign=$(realpath -- "$4")
if ! command -v "$readelf" > /dev/null; then
  echo "SKIP: $readelf is missing (binutils)"
  exit 77
fi
module=$(dirname -- "$report")/lib/vexlan/vexlan-pages.so
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vexlan-renderer.XXXXXX") || exit 2
trap 'rm -rf -- "$scratch"' EXIT
cd -- "$scratch" || exit 2
cp -- "$examples_dir/od.dat" "$examples_dir/os.dat" .

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The libraries of the pages, as the loader names them; libsamplerate is
# loaded when a rate is converted.
page_libraries='lib(rsvg|cairo|pango|fontconfig|freetype|harfbuzz|glib|gobject|gio|gdk_pixbuf|samplerate)[-.0-9]*\.so'
needed() { "$readelf" -dW "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'; }

# 1. What each file needs and offers.
[[ -f $module ]] || fail "no renderer module at $module"
unwanted=$(needed "$report" | grep -E "^$page_libraries")
[[ -z $unwanted ]] || fail "vexlan-report needs $(echo $unwanted)"
for library in librsvg-2 libcairo; do
  needed "$module" | grep -q "^$library\.so" || fail "the module does not need $library: $(needed "$module" | tr '\n' ' ')"
done
exported=$("$readelf" --dyn-syms -W "$module" | awk '$7 != "UND" && $5 == "GLOBAL" { print $8 }' | sort -u)
[[ $exported == vexlan_page_renderer ]] || fail "the module exports $(echo $exported), not vexlan_page_renderer alone"

# 2. PDF and PNG through the build folder's module; the loader's record of
#    the files it opened names it.
pair=(--frequency 1000 --od od.dat@301 --os os.dat@301)
for plot in rep.pdf rep.png; do
  rm -f -- loaded.*
  if ! LD_DEBUG=files LD_DEBUG_OUTPUT=$scratch/loaded "$report" "${pair[@]}" --plot "$plot" > /dev/null 2> err; then
    fail "--plot $plot: $(cat err)"
    continue
  fi
  grep -qF "file=$module " loaded.* 2> /dev/null ||
    grep -qF "file=$(realpath -- "$module") " loaded.* 2> /dev/null ||
    fail "--plot $plot did not load $module: $(grep -ho 'file=[^ ]*vexlan-pages[^ ]*' loaded.* 2> /dev/null | head -n 1)"
done
[[ $(head -c 5 rep.pdf 2> /dev/null) == %PDF- ]] || fail "--plot rep.pdf wrote no PDF"
[[ $(head -c 4 rep-1.png 2> /dev/null) == $'\x89PNG' && -f rep-2.png ]] || fail "--plot rep.png wrote no PNG pages"

# 3. A copy of the program whose module is missing or no renderer.  The
#    case, then what lib/vexlan/vexlan-pages.so beside the copy is, then the
#    end of the expected line after the module's path.
mkdir -p bin/lib/vexlan
cp -- "$report" bin/vexlan-report
printf 'not a shared object\n%.0s' {1..20} > not-elf.so
cases=(
  "missing|-|cannot open shared object file: No such file or directory"
  "text|$scratch/not-elf.so|invalid ELF header"
  "no entry point|$foreign/no-entry/vexlan-pages.so|undefined symbol: vexlan_page_renderer"
  "another version|$foreign/other-version/vexlan-pages.so|it is of another version of the program"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r name source reason <<< "$entry"
  rm -f -- bin/lib/vexlan/vexlan-pages.so out.pdf
  [[ $source == - ]] || cp -- "$source" bin/lib/vexlan/vexlan-pages.so
  bin/vexlan-report "${pair[@]}" --plot out.pdf > out 2> err
  status=$?
  # Missing, the install's place is named, which depends on the libdir.
  [[ $source == - ]] && path='/[^:]*/vexlan-pages\.so' || path=$scratch/bin/lib/vexlan/vexlan-pages\\.so
  line="^vexlan-report: cannot write the plot out\.pdf: cannot load the page renderer: $path: $reason\$"
  [[ $status -eq 1 ]] || fail "$name: status $status, not 1"
  [[ $(wc -l < err) -eq 1 ]] && grep -Eq -- "$line" err || fail "$name: stderr is '$(cat err)'"
  [[ -s out ]] && fail "$name: the pairs were computed before the renderer was loaded: $(head -n 1 out)"
  [[ -e out.pdf ]] && fail "$name: out.pdf was written"
done
# SVG needs no renderer.
bin/vexlan-report "${pair[@]}" --plot out.svg > /dev/null 2> err || fail "--plot out.svg without the module: $(cat err)"

if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "ok: no page library in vexlan-report, PDF and PNG through $module, four unusable modules refused"
