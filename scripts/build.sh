#!/usr/bin/env bash
# Configures and builds the tree in build/ (RelWithDebInfo unless BUILD_TYPE says otherwise).
# Usage: scripts/build.sh [python-interpreter]
set -euo pipefail
cd "$(dirname "$0")/.."
PYTHON="${1:?interpreter path}"
BUILD_DIR="${BUILD_DIR:-build}"
BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}"
JOBS="${JOBS:-$(nproc)}"

if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="$BUILD_TYPE" \
    -DPython_EXECUTABLE="$PYTHON" ${CMAKE_ARGS:-} >&2
fi
cmake --build "$BUILD_DIR" -j "$JOBS" >&2
