"""What the benchmark scripts share: where the catalog generator and the generated inputs are,
the core that one-core runs are pinned to, and the measurement of one child process.

    from bench_common import CORE, DATA, GEN, measured
"""

import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def _find_generator():
    """The seeded catalog generator of the shared benchmark inputs: beside a clone, beside a
    worktree folder, or at the workplace's fixed place."""
    for candidate in (os.path.join(HERE, "..", "..", "shared"),
                      os.path.join(HERE, "..", "..", "..", "shared"),
                      "/work/shared"):
        path = os.path.normpath(os.path.join(candidate, "bench", "gen_catalog.py"))
        if os.path.exists(path):
            return path
    sys.exit("gen_catalog.py not found: put the shared folder beside the repository")


GEN = _find_generator()
# Generated inputs are kept between runs (they take longer to make than to read).
DATA = os.path.join(HERE, "out", "data")
# One-core runs take the last core unless BENCH_CORE names another.
CORE = os.environ.get("BENCH_CORE", str(max(0, (os.cpu_count() or 1) - 1)))


def measured(cmd, pin, pipe=False):
    """Runs `cmd` (pinned to CORE when `pin`): (its stdout when `pipe`, else b"", wall s, CPU s,
    peak RSS MB). wait4 gives the child's own CPU time and peak memory."""
    if pin:
        cmd = ["taskset", "-c", CORE] + cmd
    with open(os.devnull, "wb") as null:
        start = time.perf_counter()
        proc = subprocess.Popen(cmd, stdout=subprocess.PIPE if pipe else null,
                                stderr=subprocess.PIPE)
        captured = proc.stdout.read() if pipe else b""
        err = proc.stderr.read()
        _, status, usage = os.wait4(proc.pid, 0)
        wall = time.perf_counter() - start
    if status != 0:
        sys.exit(f"{' '.join(cmd)} failed: {err.decode(errors='replace')}")
    return captured, wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024
