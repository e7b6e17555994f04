#!/usr/bin/env bash
# The module installed for oneself, as docs/python.md says, is where that
# Python looks for a user's modules:
#
#   bash check_user_install.sh BUILD /usr/bin/python3
#     -> cmake --install BUILD --component python --prefix ~/.local, with
#        HOME a scratch folder; then `import vexlan` with no PYTHONPATH finds
#        the installed module
set -u
build_dir=$1 python=$2
home=$(mktemp -d "${TMPDIR:-/tmp}/vexlan-user-install.XXXXXX") || exit 2
trap 'rm -rf -- "$home"' EXIT
export HOME=$home
unset PYTHONPATH PYTHONUSERBASE
if ! cmake --install "$build_dir" --component python --prefix "$HOME/.local" >"$home/install.log" 2>&1; then
  cat "$home/install.log"
  echo "FAIL: cmake --install --component python --prefix ~/.local"
  exit 1
fi
found=$(cd / && PYTHONDONTWRITEBYTECODE=1 "$python" -c 'import vexlan; print(vexlan.__file__)' 2>&1)
site=$("$python" -c 'import site; print(site.getusersitepackages())')
if [[ $found != "$site/vexlan/__init__.py" ]]; then
  echo "FAIL: installed into $(cd "$HOME/.local" && find . -name __init__.py), and import vexlan gives: $found"
  echo "      (the user site of $python is $site)"
  exit 1
fi
echo "ok: $found"
