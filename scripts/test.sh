#!/usr/bin/env bash
# The test command: sets up, builds, runs the C++ unit tests (CTest), then the Python tests
# (pytest) against the freshly built module. Exits non-zero on any failure. The layering check
# runs first: it is quick and its findings are worth seeing before a long build.
set -euo pipefail
cd "$(dirname "$0")/.."
PYTHON="$(scripts/setup.sh | sed -n 's/^PYTHON=//p')"
"$PYTHON" tools/check_layering.py
"$PYTHON" tools/check_nodiscard.py
scripts/build.sh "$PYTHON"
ctest --test-dir "${BUILD_DIR:-build}" -j "$(nproc)" --output-on-failure --timeout 600
KORVAN_BUILD_DIR="${BUILD_DIR:-build}" .venv/bin/python -m pytest tests -q -p no:cacheprovider "$@"
