"""RDFC-1.0 canonicalization and dataset packing beside their peers, on one catalog file.

Input: the seeded catalog generator's N-Quads for 20,000 products (one blank node each).
Every measurement runs in a child process of its own; peers and korvan run alternately, and
each figure is the best of the repeats.

- canonicalize: `Dataset.canonicalize(RDFC_1_0)` of a Dataset built beforehand, against pyld's
  URDNA2015 `jsonld.normalize` of the same N-Quads text (Debian python3-pyld, run by the
  system Python); also the native `try_canonicalize` of the frozen dataset. pyld's time grows
  with the square of the blank nodes (about 340 s for 2,000 products), so it is also measured
  on a tenth of the input, and on the full input it is stopped after PYLD_TIMEOUT seconds
  (default 1200): the ratio is then a lower bound.
- pack: the container's size against the N-Quads text and against the frozen dataset's
  resident memory; restoring the frozen dataset from the container file (parse, decode,
  freeze) against `Store.load` of the same N-Quads, each in a fresh process pinned to one
  core, alternately; the encode time.

    python bench/bench_canon.py --pack-only    # the packing figures alone (no pyld)

    bench/run.sh canon             # or: python bench/bench_canon.py [--quick]
"""

import json
import os
import subprocess
import sys
import time

from bench_common import CORE, DATA, GEN

HERE = os.path.dirname(os.path.abspath(__file__))
QUICK = "--quick" in sys.argv
REPEATS = 1 if QUICK else 3
PRODUCTS = 500 if QUICK else 20000
PYLD_TIMEOUT = float(os.environ.get("PYLD_TIMEOUT", "1200"))
NATIVE = os.path.join(HERE, "..", os.environ.get("KORVAN_BUILD_DIR", "build-release"), "bench",
                      "korvan_pack_bench")
PEER_PYTHON = "/usr/bin/python3"


def child(mode, path):
    with open(path, "rb") as f:
        data = f.read()
    result = {}
    if mode == "korvan-canon":
        from korvan import rdf

        dataset = rdf.Dataset(rdf.parse(data, rdf.RdfFormat.N_QUADS))
        start = time.perf_counter()
        dataset.canonicalize(rdf.CanonicalizationAlgorithm.RDFC_1_0)
        result["wall"] = time.perf_counter() - start
        result["quads"] = len(dataset)
    elif mode == "korvan-load":
        from korvan import rdf

        store = rdf.Store()
        start, cpu = time.perf_counter(), time.process_time()
        store.load(data, rdf.RdfFormat.N_QUADS)
        result["wall"] = time.perf_counter() - start
        result["cpu"] = time.process_time() - cpu
        result["quads"] = len(store)
    elif mode == "pyld":
        from pyld import jsonld

        text = data.decode("utf-8")
        start = time.perf_counter()
        out = jsonld.normalize(text, {"algorithm": "URDNA2015",
                                      "inputFormat": "application/n-quads",
                                      "format": "application/n-quads"})
        result["wall"] = time.perf_counter() - start
        result["quads"] = out.count("\n")
    print(json.dumps(result))


def run(cmd, pin=False, timeout=None):
    """The child's JSON, or None when it ran out of `timeout` seconds."""
    if pin:
        cmd = ["taskset", "-c", CORE] + cmd
    try:
        proc = subprocess.run(cmd, capture_output=True, check=False, timeout=timeout)
    except subprocess.TimeoutExpired:
        return None
    if proc.returncode != 0:
        sys.exit(f"{' '.join(cmd)} failed: {proc.stderr.decode(errors='replace')}")
    return json.loads(proc.stdout)


def py(mode, path, pin=False, timeout=None):
    python = PEER_PYTHON if mode == "pyld" else sys.executable
    return run([python, __file__, "--child", mode, path], pin, timeout)


def native(mode, path, pin=True):
    return run([NATIVE, path, mode], pin)


def catalog(products):
    os.makedirs(DATA, exist_ok=True)
    path = os.path.join(DATA, f"catalog-{products}.nq")
    if not os.path.exists(path):
        with open(path, "wb") as out:
            subprocess.run([sys.executable, GEN, "--products", str(products)], stdout=out,
                           check=True)
    return path


def canon_beside_pyld(path, timeout):
    """(korvan best wall, pyld wall or None when it timed out): pyld once (it takes minutes),
    korvan before and after it."""
    canon = [py("korvan-canon", path)["wall"]]
    peer = py("pyld", path, timeout=timeout)
    for _ in range(REPEATS - 1):
        canon.append(py("korvan-canon", path)["wall"])
    return min(canon), None if peer is None else peer["wall"]


def main():
    pack_only = "--pack-only" in sys.argv
    small = catalog(PRODUCTS // 10)
    path = catalog(PRODUCTS)
    load = os.getloadavg()
    if not pack_only:
        small_canon, small_pyld = canon_beside_pyld(small, None)
        canon_best, pyld_best = canon_beside_pyld(path, PYLD_TIMEOUT)
    native_canon, packs, restores, stores, resident = [], [], [], [], []
    restore_cpu, store_cpu = [], []
    for _ in range(REPEATS):
        native_canon.append(native("canon", path, pin=False)["canon_seconds"])
        packs.append(native("pack", path))
        resident.append(native("resident", path, pin=False)["resident_bytes"])
    for _ in range(max(REPEATS, 5)):
        store = py("korvan-load", path, pin=True)
        stores.append(store["wall"])
        store_cpu.append(store["cpu"])
        restore = native("restore", path + ".pack")
        restores.append(restore["restore_seconds"])
        restore_cpu.append(restore["restore_cpu_seconds"])
    pack = min(packs, key=lambda p: p["encode_seconds"])
    pack["restore_seconds"] = min(restores)
    best = {"native": min(native_canon), "store": min(stores), "resident": min(resident)}
    rows = []
    if not pack_only:
        if pyld_best is None:
            peer = f"pyld > {PYLD_TIMEOUT:.0f} s (stopped): > {PYLD_TIMEOUT / canon_best:.0f}x"
        else:
            peer = f"pyld normalize {pyld_best:.2f} s: {pyld_best / canon_best:.1f}x"
        rows += [
            (f"Dataset.canonicalize, {PRODUCTS // 10} products", f"{small_canon:.3f} s",
             f"pyld normalize {small_pyld:.2f} s: {small_pyld / small_canon:.1f}x", ">= 20x"),
            (f"Dataset.canonicalize, {PRODUCTS} products", f"{canon_best:.3f} s", peer,
             ">= 20x"),
        ]
    rows += [
        (f"try_canonicalize (native), {PRODUCTS} products", f"{best['native']:.3f} s", "", ""),
        ("container / N-Quads text", f"{pack['container_bytes'] / 1e6:.2f} MB",
         f"{pack['nquads_bytes'] / 1e6:.2f} MB: {pack['container_bytes'] / pack['nquads_bytes']:.3f}",
         "<= 0.25"),
        ("container / frozen dataset RSS", f"{pack['container_bytes'] / 1e6:.2f} MB",
         f"{best['resident'] / 1e6:.2f} MB: {pack['container_bytes'] / best['resident']:.3f}",
         "<= 0.5"),
        ("restore (parse, decode, freeze), 1 core", f"{pack['restore_seconds']:.3f} s",
         f"Store.load 1 core {best['store']:.3f} s: {best['store'] / pack['restore_seconds']:.2f}x",
         ">= 1x"),
        ("restore, CPU time", f"{min(restore_cpu):.3f} s",
         f"Store.load CPU {min(store_cpu):.3f} s: {min(store_cpu) / min(restore_cpu):.2f}x",
         ">= 1x"),
        ("encode", f"{min(p['encode_seconds'] for p in packs):.3f} s", "", "report"),
    ]
    print(f"catalog {PRODUCTS} products, {pack['quads']} quads; load average "
          f"{load[0]:.1f} {load[1]:.1f} {load[2]:.1f}; best of {REPEATS} "
          f"(restore and Store.load: best of {max(REPEATS, 5)})")
    for row in rows:
        print(f"  {row[0]:<46} {row[1]:>10}  {row[2]:<48} {row[3]}")


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == "--child":
        child(sys.argv[2], sys.argv[3])
    else:
        main()
