#!/usr/bin/env bash
# Tries the README's two set-up commands the way a new user would: on a clean
# clone of HEAD, in a bare Debian 12 root that holds only g++, make, CMake,
# git and the CA certificates.  The first command is fed the README's sample
# session; afterwards its screens are compared with the session the README
# shows.  Ends with one line per command: the command, its exit status, its
# time.  Takes minutes (run-all installs its packages from the Debian mirrors
# and runs every test), so it is not part of CI.
#
#   tests/fresh-machine.sh                 as root; needs mmdebstrap
#   VEXLAN_JOBS=6 tests/fresh-machine.sh   passes VEXLAN_JOBS on to run-all
#
# The bare root is made once and kept as a tarball in
# $VEXLAN_FRESH_CACHE (default ~/.cache/vexlan-fresh-root); each run unpacks
# a fresh copy into a temporary folder and removes it at the end.  The
# commands' output goes to the terminal and to build-fresh/*.log.
set -euo pipefail
export LC_ALL=C

source_dir=$(cd "$(dirname "$0")/.." && pwd)
if ((EUID != 0)); then
  echo "fresh-machine.sh: run as root (it uses chroot and bind mounts)" >&2
  exit 2
fi
if ! command -v mmdebstrap > /dev/null; then
  echo "fresh-machine.sh: needs mmdebstrap (apt-get install mmdebstrap)" >&2
  exit 2
fi

# The two commands exactly as the README gives them, and the answers of its
# sample session in the order they are typed.
first_command='cmake -S . -B build && cmake --build build -j && cd examples && ../build/vexlan'
second_command='tests/run-all'
session_answers=(1 1000 od.dat 301 2 os.dat 301 3)
for command in "$first_command" "$second_command"; do
  if ! grep -qxF "    $command" "$source_dir/README.md"; then
    echo "fresh-machine.sh: the README no longer shows the command: $command" >&2
    exit 2
  fi
done

include=g++,make,cmake,git,ca-certificates
cache_dir=${VEXLAN_FRESH_CACHE:-$HOME/.cache/vexlan-fresh-root}
tarball=$cache_dir/bookworm-minbase-$(printf '%s' "$include" | sha256sum | cut -c1-12).tar
if [[ ! -f $tarball ]]; then
  echo "making the bare root once: $tarball"
  mkdir -p "$cache_dir"
  mmdebstrap --variant=minbase --format=tar --include="$include" bookworm "$tarball.part"
  mv -- "$tarball.part" "$tarball"
fi

logs=$source_dir/build-fresh
mkdir -p "$logs"
scratch=$(mktemp -d "${TMPDIR:-/var/tmp}/vexlan-fresh.XXXXXX")
root=$scratch/root

# The bind mounts must be gone before the folder is removed: rm would
# otherwise reach into the machine's own /dev and /proc.
cleanup() {
  local mounted
  for mounted in dev proc; do
    if mountpoint -q "$root/$mounted"; then
      umount -R "$root/$mounted" || umount -R -l "$root/$mounted" || true
    fi
  done
  if findmnt -rn -o TARGET | grep -qF "$scratch/"; then
    echo "fresh-machine.sh: still mounted below $scratch; left in place" >&2
    return
  fi
  rm -rf --one-file-system -- "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

mkdir -p "$root"
tar -xf "$tarball" -C "$root"
cp -L /etc/resolv.conf "$root/etc/resolv.conf"
for mounted in dev proc; do
  mount --rbind "/$mounted" "$root/$mounted"
  mount --make-rslave "$root/$mounted"
done

head=$(git -C "$source_dir" rev-parse HEAD)
if [[ -n $(git -C "$source_dir" status --porcelain) ]]; then
  echo "note: uncommitted changes are not part of the test; it runs HEAD ${head:0:12}"
fi
git clone --quiet --no-hardlinks "$source_dir" "$root/vexlan"
git -C "$root/vexlan" checkout --quiet --detach "$head"

# Runs one command in the clone inside the root, with a plain environment.
inside() {  # command
  chroot "$root" /usr/bin/env -i HOME=/root TERM=dumb \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    ${VEXLAN_JOBS:+VEXLAN_JOBS=$VEXLAN_JOBS} \
    bash -c "cd /vexlan && $1"
}

summary=()
run() {  # log-name command [stdin-file]
  local start status seconds
  printf '\n#### %s\n' "$2"
  start=$(date +%s.%N)
  set +e
  inside "$2" < "${3:-/dev/null}" 2>&1 | tee "$logs/$1.log"
  status=${PIPESTATUS[0]}
  set -e
  seconds=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')
  summary+=("$(printf '%-90s exit %3d  %7.1f s' "$2${3:+ < sample session}" "$status" "$seconds")")
  ((status == 0)) || failed=1
}
failed=0

printf '%s\n' "${session_answers[@]}" > "$scratch/session"
run first-command "$first_command" "$scratch/session"
run second-command "$second_command"

# The program's lines are the ones ending in CR.  Both sides with the typed
# answers left out, each run of blank lines as one empty line.
squeeze() { awk '/^ *$/ { blank = 1; next } { if (blank && seen) print ""; blank = 0; seen = 1; print }'; }
{ grep -a $'\r$' "$logs/first-command.log" || true; } | tr -d '\r' | squeeze > "$scratch/screens"
awk '/^## A sample session/ { section = 1 } section && /^```/ { if (block) exit; block = 1; next }
     block { print }' "$source_dir/README.md" |
  awk -v typed="${session_answers[*]}" 'BEGIN { n = split(typed, answer, " "); i = 1 }
       i <= n && $0 == answer[i] { i++; next } { print }' | squeeze > "$scratch/readme"
if diff -u "$scratch/readme" "$scratch/screens" > "$logs/sample-session.diff"; then
  rm -f -- "$logs/sample-session.diff"
  readme_check="the README's sample session matches the program's screens"
else
  readme_check="the README's sample session differs from the program's screens: $logs/sample-session.diff"
  failed=1
fi

printf '\n==== fresh Debian 12 root (%s), clone of %s\n' "$include" "${head:0:12}"
printf '%s\n' "${summary[@]}" "$readme_check"
exit "$failed"
