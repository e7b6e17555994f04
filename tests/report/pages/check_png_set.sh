#!/usr/bin/env bash
# The PNG pages as one set, as the program writes them:
#   - every page records 150 dpi (pHYs: 5906 pixels per metre) and the
#     Software text that marks it, each chunk with a correct CRC;
#   - a run that fails at any page (the disk full: a file-size limit; a FIFO
#     or a link at a page name) leaves the earlier set byte for byte, and no
#     temporary file; a refused name is refused before rendering;
#   - a shorter report after a longer one removes the longer one's later
#     pages and keeps, with a line on stderr, a file there it did not write.
#
#   bash check_png_set.sh build/vexlan-report examples
set -u
if [[ $# -ne 2 ]]; then
  echo "usage: check_png_set.sh <vexlan-report> <examples dir>" >&2
  exit 2
fi
report=$(realpath -- "$1")
examples_dir=$(realpath -- "$2")
if ! command -v python3 > /dev/null; then
  echo "python3 not installed: skipped"
  exit 77
fi
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vexlan-png-set.XXXXXX") || exit 2
trap 'rm -rf -- "$scratch"' EXIT
cd -- "$scratch" || exit 2
cp -- "$examples_dir/od.dat" "$examples_dir/os.dat" .

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

short=(--frequency 1000 --od od.dat@301 --os os.dat@301)
long=(--frequency 1000 --od od.dat@301 --od od.dat@311 --od od.dat@321 --os os.dat@301 --os os.dat@291 --os os.dat@311)
sums() { sha256sum rep-*.png 2> /dev/null; }
# The chunks of each page before its image data: "type length crc-ok" lines.
chunks() {
  python3 - "$1" << 'PY'
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
at = 8
while at + 8 <= len(data):
    length, kind = struct.unpack(">I4s", data[at:at + 8])
    body = data[at + 4:at + 8 + length]
    crc, = struct.unpack(">I", data[at + 8 + length:at + 12 + length])
    print(kind.decode(), body[4:].hex() if kind in (b"pHYs", b"tEXt") else length, crc == zlib.crc32(body))
    if kind == b"IDAT":
        break
    at += 12 + length
PY
}

"$report" "${long[@]}" --plot rep.png > /dev/null 2> run.err || fail "the long report failed: $(cat run.err)"
pages=$(ls rep-*.png | wc -l)
[[ $pages -ge 4 ]] || fail "the long report has $pages pages, expected 4 or more"
for ((k = 1; k <= pages; k++)); do
  expected="IHDR 13 True
pHYs 000017120000171201 True
tEXt $(printf 'Software\0vexlan-report' | od -A n -t x1 | tr -d ' \n') True"
  [[ $(chunks "rep-$k.png" | head -3) == "$expected" ]] ||
    fail "rep-$k.png does not open with IHDR, pHYs of 5906 pixels per metre and the Software text: $(chunks "rep-$k.png")"
done
before=$(sums)

# The disk full at the first page, or at a later one (a page larger than the limit).
sizes=($(stat -c %s rep-*.png | sort -n))
for limit in 1 $((sizes[0] / 512 + 1)); do
  (ulimit -f "$limit"; trap '' XFSZ; exec "$report" "${long[@]}" --plot rep.png) > /dev/null 2> run.err
  status=$?
  [[ $status == 1 ]] || fail "ulimit -f $limit: exit status $status, expected 1"
  grep -q '^vexlan-report: cannot write the plot rep-[0-9]*\.png: File too large$' run.err ||
    fail "ulimit -f $limit: $(cat run.err)"
  [[ $(sums) == "$before" ]] || fail "ulimit -f $limit: the earlier pages changed"
  [[ -z $(ls -A | grep '^\.') ]] || fail "ulimit -f $limit: a temporary file is left: $(ls -A)"
done

# A FIFO or a link at the last page's name: refused, nothing written, no render waited for.
mkfifo fifo-3.png
ln -s elsewhere.png link-3.png
for plot in fifo link; do
  cp rep-1.png "$plot-1.png"
  "$report" "${long[@]}" --plot "$plot.png" > /dev/null 2> run.err
  status=$?
  why="it is no regular file"
  [[ $plot == link ]] && why="it is a symbolic link"
  [[ $status == 1 && $(cat run.err) == "vexlan-report: cannot write the plot $plot-3.png: $why" ]] ||
    fail "$plot at page 3: exit status $status, $(cat run.err)"
  cmp -s rep-1.png "$plot-1.png" || fail "$plot at page 3: page 1 changed"
  [[ ! -e $plot-2.png ]] || fail "$plot at page 3: page 2 written"
done
[[ -p fifo-3.png && $(readlink link-3.png) == elsewhere.png ]] || fail "the FIFO or the link was touched"

# A shorter report: its pages replace the first ones, the later ones of the
# longer report go, a file there the program did not write stays.
echo "mine" > "rep-$((pages + 2)).png"
"$report" "${short[@]}" --plot rep.png > /dev/null 2> run.err || fail "the short report failed: $(cat run.err)"
shorter=$(ls rep-*.png | grep -vc "rep-$((pages + 2)).png")
[[ $shorter -lt $pages ]] || fail "the short report has $shorter pages, not fewer than $pages"
for ((k = shorter + 1; k <= pages; k++)); do
  [[ ! -e rep-$k.png ]] || fail "rep-$k.png of the longer report is left"
done
[[ $(cat "rep-$((pages + 2)).png") == mine ]] || fail "a file the program did not write was changed"
[[ $(cat run.err) == "vexlan-report: kept rep-$((pages + 2)).png beyond the report's $shorter pages: it is no page of vexlan-report" ]] ||
  fail "the kept file is not named on stderr: $(cat run.err)"

if [[ $failures -ne 0 ]]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "PNG set: ok"
