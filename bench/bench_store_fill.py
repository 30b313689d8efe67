"""Filling a Store with ten million distinct quads from Python and checkpointing it.

The native road a Python program takes to add many quads at once is `Store.load` of a document;
this benchmark loads the seeded catalog as N-Quads over 8 graphs (10M statements, `--quick`: 1M)
from bytes into a fresh store on all cores, then folds the delta with `Store.checkpoint()`.
Each repeat runs in a child process of its own. The table shows the best repeat's wall and CPU
time of the load, of the checkpoint and of both together, the quads per second end to end, and
the resident memory beyond the input bytes the child holds, per quad (term text included): the
peak of the load, the peak of the checkpoint and what stays after it.

    bench/run.sh store_fill        # or: python bench/bench_store_fill.py [--quick]
"""

import json
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench_load  # noqa: E402  (shares the catalog generation)

QUICK = "--quick" in sys.argv
REPEATS = 1 if QUICK else 3


def status_kb(field):
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def child(path):
    from korvan import rdf

    with open(path, "rb") as f:
        data = f.read()
    before = status_kb("VmRSS")
    store = rdf.Store()
    wall, cpu = time.perf_counter(), time.process_time()
    store.load(data, rdf.RdfFormat.N_QUADS)
    load = (time.perf_counter() - wall, time.process_time() - cpu)
    load_peak = status_kb("VmHWM") - before
    with open("/proc/self/clear_refs", "w") as f:  # restarts the peak for the checkpoint
        f.write("5")
    wall, cpu = time.perf_counter(), time.process_time()
    store.checkpoint()
    checkpoint = (time.perf_counter() - wall, time.process_time() - cpu)
    print(json.dumps({"load": load, "checkpoint": checkpoint, "quads": len(store),
                      "load_peak_kb": load_peak,
                      "checkpoint_peak_kb": status_kb("VmHWM") - before,
                      "rest_kb": status_kb("VmRSS") - before}))


def main():
    if "--child" in sys.argv:
        child(sys.argv[sys.argv.index("--child") + 1])
        return
    millions = 1 if QUICK else 10
    path = os.path.join(bench_load.DATA, f"catalog-{millions}m.nq")
    if not os.path.exists(path):
        os.makedirs(bench_load.DATA, exist_ok=True)
        products = int(millions * 1_000_000 / bench_load.TRIPLES_PER_PRODUCT)
        with open(path + ".tmp", "wb") as f:
            subprocess.run([sys.executable, bench_load.GEN, "--products", str(products),
                            "--graphs", "8"], stdout=f, check=True)
        os.replace(path + ".tmp", path)
    runs = []
    for _ in range(REPEATS):
        out = subprocess.run([sys.executable, __file__, "--child", path], check=True,
                             capture_output=True).stdout
        runs.append(json.loads(out))
    r = min(runs, key=lambda r: r["load"][0] + r["checkpoint"][0])
    n = r["quads"]
    with open("/proc/loadavg") as f:
        load_avg = f.read().split()[0]
    print(f"load average at start of the table: {load_avg}; {os.cpu_count()} cores; "
          f"best of {REPEATS}; {n / 1e6:.2f}M distinct quads")
    print(f"| {'step':<34} | {'wall s':>7} | {'CPU s':>7} | {'M quads/s (wall)':>16} |")
    print(f"|{'-' * 36}|{'-' * 9}|{'-' * 9}|{'-' * 18}|")
    both = (r["load"][0] + r["checkpoint"][0], r["load"][1] + r["checkpoint"][1])
    for name, (wall, cpu) in (("Store.load (N-Quads bytes)", r["load"]),
                              ("Store.checkpoint()", r["checkpoint"]),
                              ("load + checkpoint, end to end", both)):
        print(f"| {name:<34} | {wall:>7.2f} | {cpu:>7.2f} | {n / wall / 1e6:>16.2f} |")
    per_quad = {k: r[k] * 1024 / n for k in ("load_peak_kb", "checkpoint_peak_kb", "rest_kb")}
    print(f"RSS beyond the input bytes, per quad, term text included: peak of the load "
          f"{per_quad['load_peak_kb']:.1f} B, peak of the checkpoint "
          f"{per_quad['checkpoint_peak_kb']:.1f} B, at rest after it {per_quad['rest_kb']:.1f} B")


if __name__ == "__main__":
    main()
