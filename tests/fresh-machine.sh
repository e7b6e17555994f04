#!/usr/bin/env bash
# Tries the README's two set-up commands the way a new user would: on a clean
# clone of HEAD in root's home (/root/vexlan, a folder only root may enter),
# in a bare Debian 12 root that holds only g++, make, CMake, git and the CA
# certificates.  The first command is fed the README's sample session;
# afterwards its screens are compared with the session the README shows.
# Then, each in a fresh bare root of its own, the Debian package is built
# from the same clone with only its Build-Depends installed (lintian and
# blhc look at the result), and installed, and both installed programs run
# on a copy of the installed examples.  Ends with one line per command: the
# command, its exit status, its time.  Takes many minutes (run-all installs
# its packages from the Debian mirrors and runs every test), so it is not
# part of CI.
#
#   tests/fresh-machine.sh                 as root; needs mmdebstrap, and
#                                          lintian and blhc for the package
#   VEXLAN_JOBS=6 tests/fresh-machine.sh   passes VEXLAN_JOBS on to run-all
#
# The bare root is made once and kept as a tarball in
# $VEXLAN_FRESH_CACHE (default ~/.cache/vexlan-fresh-root); each run unpacks
# fresh copies into a temporary folder and removes them at the end.  The
# commands' output goes to the terminal and to build-fresh/*.log, the
# package and its build log to build-fresh/package/.
set -euo pipefail
export LC_ALL=C

source_dir=$(cd "$(dirname "$0")/.." && pwd)
if ((EUID != 0)); then
  echo "fresh-machine.sh: run as root (it uses chroot and bind mounts)" >&2
  exit 2
fi
for tool in mmdebstrap lintian blhc; do
  if ! command -v "$tool" > /dev/null; then
    echo "fresh-machine.sh: needs $tool (apt-get install mmdebstrap lintian blhc)" >&2
    exit 2
  fi
done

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
rm -rf -- "$logs/package"
mkdir -p "$logs/package"
scratch=$(mktemp -d "${TMPDIR:-/var/tmp}/vexlan-fresh.XXXXXX")
roots=()

# The bind mounts must be gone before the folder is removed: rm would
# otherwise reach into the machine's own /dev and /proc.
cleanup() {
  local root mounted
  for root in "${roots[@]}"; do
    for mounted in dev proc; do
      if mountpoint -q "$root/$mounted"; then
        umount -R "$root/$mounted" || umount -R -l "$root/$mounted" || true
      fi
    done
  done
  if findmnt -rn -o TARGET | grep -qF "$scratch/"; then
    echo "fresh-machine.sh: still mounted below $scratch; left in place" >&2
    return
  fi
  rm -rf --one-file-system -- "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# A fresh bare root under $scratch/NAME.
make_root() {  # name
  local root=$scratch/$1 mounted
  mkdir -p "$root"
  tar -xf "$tarball" -C "$root"
  cp -L /etc/resolv.conf "$root/etc/resolv.conf"
  roots+=("$root")
  for mounted in dev proc; do
    mount --rbind "/$mounted" "$root/$mounted"
    mount --make-rslave "$root/$mounted"
  done
}

head=$(git -C "$source_dir" rev-parse HEAD)
if [[ -n $(git -C "$source_dir" status --porcelain) ]]; then
  echo "note: uncommitted changes are not part of the test; it runs HEAD ${head:0:12}"
fi
# The clone where a root user's clone is: in root's home, which only root
# may enter.
clone_into() {  # root
  chmod 0700 "$1/root"
  git clone --quiet --no-hardlinks "$source_dir" "$1/root/vexlan"
  git -C "$1/root/vexlan" checkout --quiet --detach "$head"
}

# Runs one command inside a root, in the clone, with a plain environment.
inside() {  # root command
  chroot "$1" /usr/bin/env -i HOME=/root TERM=dumb DEBIAN_FRONTEND=noninteractive \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    ${VEXLAN_JOBS:+VEXLAN_JOBS=$VEXLAN_JOBS} \
    bash -c "cd /root/vexlan 2>/dev/null || cd /root; $2"
}

summary=()
# One step: a command inside a root (or, with root "host", on this
# machine), its output to the terminal and to a log, one summary line.
run() {  # root log-name command [stdin-file]
  local start status seconds
  printf '\n#### %s\n' "$3"
  start=$(date +%s.%N)
  set +e
  if [[ $1 == host ]]; then
    bash -c "$3" < "${4:-/dev/null}" 2>&1 | tee "$logs/$2.log"
  else
    inside "$1" "$3" < "${4:-/dev/null}" 2>&1 | tee "$logs/$2.log"
  fi
  status=${PIPESTATUS[0]}
  set -e
  seconds=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')
  summary+=("$(printf '%-90s exit %3d  %7.1f s' "$3${4:+ < sample session}" "$status" "$seconds")")
  ((status == 0)) || failed=1
}
failed=0

# The README's commands.
make_root tests
clone_into "$scratch/tests"
printf '%s\n' "${session_answers[@]}" > "$scratch/session"
run "$scratch/tests" first-command "$first_command" "$scratch/session"
run "$scratch/tests" second-command "$second_command"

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

# The source package, in a bare root with only its Build-Depends.
make_root package
clone_into "$scratch/package"
run "$scratch/package" package-build-depends 'apt-get update -q && apt-get build-dep -y -q ./'
run "$scratch/package" package-build \
  "DEB_BUILD_OPTIONS=parallel=${VEXLAN_JOBS:-$(nproc)} dpkg-buildpackage -us -uc -b"
cp -- "$logs/package-build.log" "$logs/package/build.log"
find "$scratch/package/root" -maxdepth 1 -type f \( -name '*.deb' -o -name '*.changes' -o -name '*.buildinfo' \) \
  -exec cp -t "$logs/package" -- {} +
run host package-lintian "lintian --pedantic --fail-on error,warning $logs/package/*.changes"
run host package-blhc "blhc --all $logs/package/build.log"

# The package installed in another bare root, tried on a copy of its
# examples as the README says, and removed again.
make_root install
cp -- "$logs"/package/vexlan_*.deb "$scratch/install/tmp/"
run "$scratch/install" package-install 'apt-get update -q && apt-get install -y -q /tmp/vexlan_*.deb'
cat > "$scratch/install/root/try-the-package.sh" <<'TRY'
set -ex -o pipefail
cp -R /usr/share/doc/vexlan/examples ~/vexlan-examples && cd ~/vexlan-examples
printf '1\n1000\nod.dat\n301\n2\nos.dat\n301\n3\n' | vexlan | tr -d '\r' > screen
grep -x 'vexlan coefficient is  -.68' screen
grep -x 'VEXLAN documentation, /usr/share/doc/vexlan/method.md' screen
test -f /usr/share/doc/vexlan/method.md
printf '2\n\n\n\n3\n' | vexlan | tr -d '\r' > help
grep -x 'further reading: /usr/share/doc/vexlan/method.md' help
grep -x "VEXLAN version $(dpkg-query -W -f '${Version}' vexlan) (c) 2026 by the VEXLAN project" help
vexlan-report --frequency 1000 --od od.dat@301 --os os.dat@301 | grep -- '-.68'
vexlan-report --version
# A file a root session left among the installed examples neither blocks
# the removal nor goes with it.
touch /usr/share/doc/vexlan/examples/typo.dat
apt-get remove -y -q vexlan 2>&1 | tee removal
grep -q "directory '/usr/share/doc/vexlan/examples' not empty so not removed" removal
test -f /usr/share/doc/vexlan/examples/typo.dat
test ! -e /usr/share/doc/vexlan/examples/od.dat
if command -v vexlan; then exit 1; fi
TRY
run "$scratch/install" package-try 'bash /root/try-the-package.sh'

printf '\n==== fresh Debian 12 roots (%s), clone of %s in /root/vexlan\n' "$include" "${head:0:12}"
printf '%s\n' "${summary[@]}" "$readme_check"
exit "$failed"
