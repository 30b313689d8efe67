"""Runs the Python tests against the freshly built module in the build tree."""

import os
import pathlib
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
BUILD = pathlib.Path(os.environ.get("KORVAN_BUILD_DIR", ROOT / "build"))
if not BUILD.is_absolute():
    BUILD = ROOT / BUILD

sys.path[:0] = [str(BUILD / "bindings" / "python"), str(ROOT / "python"), str(ROOT / "tests")]
