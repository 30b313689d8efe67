#!/usr/bin/env bash
# The main job: sets up, builds, and runs examples/quickstart.py against the built module.
set -euo pipefail
cd "$(dirname "$0")/.."
PYTHON="$(scripts/setup.sh | sed -n 's/^PYTHON=//p')"
scripts/build.sh "$PYTHON"
PYTHONPATH="${BUILD_DIR:-build}/bindings/python:python" .venv/bin/python examples/quickstart.py
