#!/usr/bin/env bash
# Names in any script are set in glyphs, not boxes: a --patient in Chinese,
# Japanese, Korean, Greek, Arabic and Polish appears whole in the PDF's
# text, each time in the same bytes, whatever the machine's own fonts; the
# CJK fallback font is embedded exactly when a name needs it, and a page in
# DejaVu's characters alone embeds DejaVu alone.  Built without the fallback
# (CJK-FONT "-"), the other scripts are checked and the CJK names skipped.
#
#   bash check_scripts.sh build/vexlan-report examples /usr/share/fonts/truetype/wqy/wqy-microhei.ttc
set -u
if [[ $# -ne 3 ]]; then
  echo "usage: check_scripts.sh <vexlan-report> <examples dir> <CJK font file or ->" >&2
  exit 2
fi
report=$(realpath -- "$1")
examples_dir=$(realpath -- "$2")
cjk_font=$3
for tool in pdftotext pdffonts; do
  if ! command -v "$tool" > /dev/null; then
    echo "$tool not installed (poppler-utils): skipped"
    exit 77
  fi
done
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vexlan-report-scripts.XXXXXX") || exit 2
trap 'rm -rf -- "$scratch"' EXIT
cd -- "$scratch" || exit 2

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
# The fonts a PDF embeds, one base name a line, without the subset's prefix.
fonts() { pdffonts "$1" | awk 'NR > 2 { sub(/^[A-Z]+\+/, "", $1); print $1 }' | sort -u; }
cjk_embedded() { fonts "$1" | grep -q '^WenQuanYi'; }

arguments=(--frequency 1000 --od "$examples_dir/od.dat@301" --os "$examples_dir/os.dat@301")
# name|needs the CJK font
cases=(
  "王小明|yes"
  "Γεώργιος Παπαδόπουλος|no"
  "محمد علي|no"
  "Łódź Wiśniewska|no"
  "山田はなこ 김민준|yes"
  "Łódź 王小明 Γεώργιος|yes"
)
skipped=0
for ((k = 0; k < ${#cases[@]}; k++)); do
  IFS='|' read -r name needs_cjk <<< "${cases[k]}"
  if [[ $needs_cjk == yes && $cjk_font == - ]]; then
    skipped=1
    continue
  fi
  "$report" "${arguments[@]}" --patient "$name" --plot "$k.pdf" > /dev/null 2> "$k.err" ||
    fail "\"$name\": exit status $?: $(cat "$k.err")"
  pdftotext -f 1 -l 1 "$k.pdf" "$k.txt"
  grep -qF -- "$name" "$k.txt" || fail "\"$name\" is not in the PDF's text: $(grep -A1 '^patient' "$k.txt")"
  if [[ $needs_cjk == yes ]]; then
    cjk_embedded "$k.pdf" || fail "\"$name\": the CJK font is not embedded: $(fonts "$k.pdf" | tr '\n' ' ')"
  else
    other=$(fonts "$k.pdf" | grep -v '^DejaVuSans')
    [[ -z $other ]] || fail "\"$name\": fonts beyond DejaVu Sans embedded: $other"
  fi
  "$report" "${arguments[@]}" --patient "$name" --plot "$k-again.pdf" > /dev/null 2>&1
  cmp -s "$k.pdf" "$k-again.pdf" || fail "\"$name\": the same report gave different PDF bytes"
  FONTCONFIG_FILE=/nonexistent/fonts.conf FONTCONFIG_PATH=/nonexistent \
    "$report" "${arguments[@]}" --patient "$name" --plot "$k-other.pdf" > /dev/null 2>&1
  cmp -s "$k.pdf" "$k-other.pdf" || fail "\"$name\": the machine's font configuration changed the PDF"
done
((failures == 0)) || exit 1
if ((skipped)); then
  echo "SKIP: the CJK names: this build has no CJK fallback font (Debian: fonts-wqy-microhei)"
  exit 77
fi
echo "scripts: ok"
