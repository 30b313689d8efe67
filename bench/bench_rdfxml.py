"""Reading RDF/XML and JSON: korvan beside rapper (raptor2-utils), rdflib and Python's json.

- RDF/XML load: the catalog of 100,000 products (about 2.1M statements) written as RDF/XML by
  korvan itself, then `Store.load(bytes, RDF_XML)` timed in a child process, against
  `rapper -i rdfxml -o ntriples file > /dev/null` (the whole process). Both pinned to one core,
  and korvan also on all cores.
- RDF/XML vs rdflib: `Graph.parse(data=bytes, format="xml")` on the 10,000-product file, compared
  per statement with korvan's one-core rate on the large file.
- JSON read: the rows of a 30,000-product catalog as one JSON array of six-string arrays (about
  100 MB), read into a value by the `lex` reader (`korvan_json_bench`, built with the native
  benchmarks) against `json.loads` on the same bytes, best of 3.

    bench/run.sh rdfxml            # or: python bench/bench_rdfxml.py [--quick]
"""

import json
import os
import subprocess
import sys
import time

from bench_common import CORE, DATA, GEN, measured

HERE = os.path.dirname(os.path.abspath(__file__))
JSON_BENCH = os.path.join(HERE, "..", "build-release", "bench", "korvan_json_bench")
QUICK = "--quick" in sys.argv
REPEATS = 1 if QUICK else 3


def child(mode, path):
    with open(path, "rb") as f:
        data = f.read()
    result = {}
    if mode == "korvan":
        from korvan import rdf

        store = rdf.Store()
        wall, cpu = time.perf_counter(), time.process_time()
        store.load(data, rdf.RdfFormat.RDF_XML)
        result["wall"], result["cpu"] = time.perf_counter() - wall, time.process_time() - cpu
        result["statements"] = len(store)
    elif mode == "rdflib":
        import rdflib

        g = rdflib.Graph()
        wall, cpu = time.perf_counter(), time.process_time()
        g.parse(data=data, format="xml")
        result["wall"], result["cpu"] = time.perf_counter() - wall, time.process_time() - cpu
        result["statements"] = len(g)
    elif mode == "json":
        wall, cpu = time.perf_counter(), time.process_time()
        value = json.loads(data)
        result["wall"], result["cpu"] = time.perf_counter() - wall, time.process_time() - cpu
        result["statements"] = len(value)
    print(json.dumps(result))


def py_child(mode, path, pin):
    runs = []
    for _ in range(REPEATS):
        out, _, _, rss = measured([sys.executable, __file__, "--child", mode, path], pin, True)
        r = json.loads(out)
        r["rss"] = rss
        runs.append(r)
    return min(runs, key=lambda r: r["wall"])


def rapper(path):
    runs = []
    for _ in range(REPEATS):
        _, wall, cpu, rss = measured(["rapper", "-q", "-i", "rdfxml", "-o", "ntriples", path], True)
        runs.append({"wall": wall, "cpu": cpu, "rss": rss})
    return min(runs, key=lambda r: r["wall"])


def catalog_rdfxml(products):
    path = os.path.join(DATA, f"catalog-{products}.rdf")
    if os.path.exists(path):
        return path
    from korvan import rdf

    os.makedirs(DATA, exist_ok=True)
    nt = subprocess.run([sys.executable, GEN, "--products", str(products)], check=True,
                        capture_output=True).stdout
    store = rdf.Store()
    store.load(nt, rdf.RdfFormat.N_TRIPLES)
    with open(path + ".tmp", "wb") as f:
        f.write(store.dump(format=rdf.RdfFormat.RDF_XML))
    os.replace(path + ".tmp", path)
    return path


def catalog_json(products):
    path = os.path.join(DATA, f"catalog-rows-{products}.json")
    if os.path.exists(path):
        return path
    os.makedirs(DATA, exist_ok=True)
    nt = subprocess.run([sys.executable, GEN, "--products", str(products)], check=True,
                        capture_output=True, text=True).stdout
    rows = []
    for line in nt.splitlines():
        s, p, rest = line.split(" ", 2)
        o = rest[: -2].rstrip()
        rows.append([s, p, o, "", "", ""])
    with open(path + ".tmp", "w") as f:
        json.dump(rows, f)
    os.replace(path + ".tmp", path)
    return path


def row(name, mine, peer, per=1.0):
    ratio = peer["wall"] / mine["wall"] * per
    print(f"| {name:<34} | {mine['statements'] / mine['wall'] / 1e6:6.2f} M/s {mine['wall']:6.2f} s "
          f"{mine['rss']:7.0f} MB | {peer.get('label', ''):<8} {peer['wall']:7.2f} s "
          f"{peer['rss']:7.0f} MB | {ratio:6.1f}x |")


def main():
    big = 10000 if QUICK else 100000
    small = 1000 if QUICK else 10000
    large_path, small_path = catalog_rdfxml(big), catalog_rdfxml(small)
    print(f"| {'measurement':<34} | {'korvan':<27} | {'peer':<26} | ratio  |")
    print(f"|{'-' * 36}|{'-' * 29}|{'-' * 28}|--------|")
    one_core = py_child("korvan", large_path, True)
    all_cores = py_child("korvan", large_path, False)
    raptor = rapper(large_path)
    raptor["label"] = "rapper"
    row(f"rdf/xml load {big} products, 1 core", one_core, raptor)
    row(f"rdf/xml load {big} products, all", all_cores, raptor)
    try:
        import rdflib  # noqa: F401

        lib = py_child("rdflib", small_path, True)
        lib["label"] = "rdflib"
        # Per statement: rdflib's seconds on the small file scaled to the large file's count.
        lib_scaled = dict(lib, wall=lib["wall"] * one_core["statements"] / lib["statements"])
        row(f"rdf/xml vs rdflib ({small} products)", one_core, lib_scaled)
    except ImportError:
        print("| rdflib not installed |")
    json_path = catalog_json(3000 if QUICK else 30000)
    size_mb = os.path.getsize(json_path) / 1e6
    py = py_child("json", json_path, True)
    py["label"] = "json"
    if os.path.exists(JSON_BENCH):
        runs = []
        for _ in range(REPEATS):
            out, _, _, rss = measured(["taskset", "-c", CORE, JSON_BENCH, json_path], False, True)
            r = json.loads(out)
            r["rss"] = rss
            runs.append(r)
        native = min(runs, key=lambda r: r["wall"])
        row(f"json read {size_mb:.0f} MB, 1 core", native, py)
    else:
        print(f"| {JSON_BENCH} not built (bench/run.sh builds it) |")


if __name__ == "__main__":
    if "--child" in sys.argv:
        at = sys.argv.index("--child")
        child(sys.argv[at + 1], sys.argv[at + 2])
    else:
        main()
