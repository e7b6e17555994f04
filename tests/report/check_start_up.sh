#!/usr/bin/env bash
# A run of vexlan-report without a PDF or PNG plot loads no page library
# (librsvg, cairo, Pango, fontconfig, GLib, ... nor the renderer module)
# and, unless it converts a rate, stays under 5 MB of peak resident memory;
# libsamplerate is loaded by --resample alone.
#
#   bash check_start_up.sh build/vexlan-report examples     -> status 0, or 77 (skipped)
#
# The libraries are the ones the loader records opening (LD_DEBUG=files),
# the peak is GNU time's; skipped, with its reason, without either.
set -u
if [[ $# -ne 2 ]]; then
  echo "usage: check_start_up.sh <vexlan-report> <examples dir>" >&2
  exit 2
fi
report=$(realpath -- "$1")
examples_dir=$(realpath -- "$2")
# 5 MB: the bound of a run that writes no PDF or PNG, about twice what the
# program takes (2.3 to 3.9 MB on the examples).
limitKb=5120
page_libraries='lib(rsvg|cairo|pango|fontconfig|freetype|harfbuzz|glib|gobject|gio|gdk_pixbuf)[-.0-9]*\.so|vexlan-pages\.so'

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vexlan-start-up.XXXXXX") || exit 2
trap 'rm -rf -- "$scratch"' EXIT
cd -- "$scratch" || exit 2
cp -- "$examples_dir/od.dat" "$examples_dir/os.dat" "$examples_dir/vep.bdf" .

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
# The files the loader opened for one run, one a line.
opened() { sed -n 's/.*file=\([^ ]*\) .*\[0\];  \(needed\|dynamically loaded\) by.*/\1/p' loaded.* 2> /dev/null | sort -u; }

LD_DEBUG=files LD_DEBUG_OUTPUT=$scratch/loaded "$report" --version > /dev/null
if ! opened | grep -q 'libc\.so'; then
  echo "SKIP: the dynamic loader does not say which files it opens (LD_DEBUG=files)"
  exit 77
fi
if [[ -x /usr/bin/time ]] && /usr/bin/time -f %M true > /dev/null 2>&1; then
  measure=1
else
  measure=0
fi

pair='--frequency 1000 --od od.dat@301 --os os.dat@301'
# Each case: its name, then the arguments; --resample loads libsamplerate.
cases=(
  "version|--version"
  "table|$pair"
  "csv|$pair --csv"
  "json|$pair --json"
  "bdf average|--channels O4-Fz,O3-Fz --markers Status --od vep.bdf@1#all --os vep.bdf@2#all"
  "svg plot|$pair --plot out.svg"
  "resample|$pair --resample 500 --csv"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r name arguments <<< "$entry"
  read -ra argv <<< "$arguments"
  # A build without JSON refuses --json; that case is not this check's.
  [[ $name == json ]] && ! "$report" $pair --json > /dev/null 2>&1 && continue
  rm -f -- loaded.*
  LD_DEBUG=files LD_DEBUG_OUTPUT=$scratch/loaded "$report" "${argv[@]}" > out 2> err ||
    { fail "$name: status $?: $(cat err)"; continue; }
  pages=$(opened | grep -E "$page_libraries")
  [[ -z $pages ]] || fail "$name loads $(echo $pages)"
  samplerate=$(opened | grep -c 'libsamplerate')
  if [[ $name == resample ]]; then
    ((samplerate > 0)) || fail "resample did not load libsamplerate"
  else
    ((samplerate == 0)) || fail "$name loads libsamplerate"
  fi
  # A conversion's own buffers and the converter's tables are its work, not the start.
  ((measure)) && [[ $name != resample ]] || continue
  /usr/bin/time -o peak -f %M "$report" "${argv[@]}" > out 2> err || { fail "$name: $(cat err)"; continue; }
  peak=$(cat peak)
  echo "$name: peak resident memory $peak kB (limit $limitKb kB)"
  ((peak < limitKb)) || fail "$name: $peak kB, more than $limitKb kB"
done

if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
if ((!measure)); then
  echo "SKIP: no page library loaded; no GNU time (Debian: time) to measure the peak resident memory"
  exit 77
fi
echo "ok: no page library loaded without a PDF or PNG, every peak under $limitKb kB"
