#!/usr/bin/env bash
# Builds korvan in Release (build-release/) and runs every benchmark in bench/, each printing a
# table of throughput and peak memory beside its peer on the same input. Not part of CI.
# Usage: bench/run.sh [name-filter]
set -euo pipefail
cd "$(dirname "$0")/.."
PYTHON="$(scripts/setup.sh | sed -n 's/^PYTHON=//p')"
BUILD_DIR=build-release BUILD_TYPE=Release CMAKE_ARGS="-DKORVAN_TESTS=OFF" scripts/build.sh "$PYTHON"

# Peers and their Python packages go into a separate environment, never into the library's.
if [ ! -x bench/.venv/bin/python ]; then
  "$PYTHON" -m venv bench/.venv
  bench/.venv/bin/python -m pip install -q --disable-pip-version-check rdflib
fi

shopt -s nullglob
benchmarks=(bench/bench_*.py)
if [ ${#benchmarks[@]} -eq 0 ]; then
  echo "no benchmarks yet"
  exit 0
fi
for bench in "${benchmarks[@]}"; do
  case "$bench" in *"${1:-}"*) ;; *) continue ;; esac
  echo "== $bench"
  PYTHONPATH="build-release/bindings/python:python" bench/.venv/bin/python "$bench"
done
