#!/usr/bin/env bash
# Installs what the build and the tests need, and nothing that is already there:
#   - the Debian packages of the toolchain and the platform libraries,
#   - the python3.13 headers where the interpreter is Debian's own,
#   - a .venv of python3.13 with pytest.
# Prints the interpreter it chose as the last line ("PYTHON=<path>"). A second run does nothing.
set -euo pipefail
cd "$(dirname "$0")/.."

log() { echo "setup: $*" >&2; }

as_root() {
  if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi
}

apt_updated=0
apt_install() {
  local missing=()
  for pkg in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$pkg")
    fi
  done
  if [ ${#missing[@]} -gt 0 ]; then
    log "installing ${missing[*]}"
    if [ $apt_updated = 0 ]; then
      as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq >&2
      apt_updated=1
    fi
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >&2
  fi
}

# The interpreter: a pyenv build of 3.13 (Debian 12) or Debian's own python3.13 (Debian 13).
find_python() {
  local root candidate
  if command -v pyenv >/dev/null 2>&1; then
    root="$(pyenv root)"
  else
    root="${PYENV_ROOT:-$HOME/.pyenv}"
  fi
  for candidate in "$root"/versions/3.13.*/bin/python3.13; do
    if [ -x "$candidate" ] && "$candidate" -c 'import sys' >/dev/null 2>&1; then
      echo "$candidate"
      return
    fi
  done
  for candidate in /usr/bin/python3.13 /usr/local/bin/python3.13; do
    if [ -x "$candidate" ] && "$candidate" -c 'import sys' >/dev/null 2>&1; then
      echo "$candidate"
      return
    fi
  done
}

packages=(g++ pkg-config ninja-build libtbb-dev libre2-dev libzstd-dev libssl-dev libgtest-dev)
# CMake 3.25 or newer; Debian's is new enough when none is on the PATH.
if ! cmake --version 2>/dev/null | awk 'NR==1 { split($3, v, "."); exit !(v[1] > 3 || (v[1] == 3 && v[2] >= 25)) }'; then
  packages+=(cmake)
fi
command -v ccache >/dev/null 2>&1 || packages+=(ccache)

PYTHON="$(find_python)"
if [ -z "$PYTHON" ]; then
  packages+=(python3.13 python3.13-dev python3.13-venv)
elif [ "${PYTHON#/usr/}" != "$PYTHON" ]; then
  packages+=(python3.13-dev python3.13-venv)
fi
apt_install "${packages[@]}"
PYTHON="${PYTHON:-$(find_python)}"
if [ -z "$PYTHON" ]; then
  log "no python3.13 found after installing it"
  exit 1
fi

if ! .venv/bin/python -c 'import sys, pytest; assert sys.version_info[:2] == (3, 13)' >/dev/null 2>&1; then
  log "creating .venv with $PYTHON"
  rm -rf .venv
  "$PYTHON" -m venv .venv
  .venv/bin/python -m pip install -q --disable-pip-version-check pytest >&2
fi

echo "PYTHON=$PYTHON"
