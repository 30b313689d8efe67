"""Loading and dumping RDF text: korvan's Store beside serdi and rdflib on the same files.

Inputs come from the seeded catalog generator (N-Triples, N-Quads with 8 graphs) at two sizes;
the Turtle input is the N-Triples file re-written by serdi. Every measurement runs in a child
process of its own, so its peak RSS is its own, and reports wall time and CPU time (all threads)
of the timed step only; the table shows the best of the repeats.

- load nt, 1 core: `Store.load(bytes, NTRIPLES)` in a process pinned to one core (the worker pool
  then has one thread) against `serdi -i ntriples -o ntriples` pinned to the same core (serdi
  parses and re-writes; its output goes to /dev/null).
- load nt, all cores: the same load unpinned, against the pinned serdi figure.
- load nt vs rdflib: `Graph.parse(data=bytes, format="nt")` on the smaller file.
- load ttl, 1 core: `Store.load(bytes, TURTLE)` against `serdi -i turtle -o ntriples`.
- dump nt / nq, 1 core: `Store.dump(format=...)` of the loaded store against serdi re-writing
  the same file (serdi's figure includes its parse, so it is an upper bound of its writing).

    bench/run.sh load              # or: python bench/bench_load.py [--quick] [--sizes 1,5]
"""

import json
import os
import shutil
import subprocess
import sys
import time

from bench_common import CORE, DATA, GEN, measured

HERE = os.path.dirname(os.path.abspath(__file__))
QUICK = "--quick" in sys.argv
REPEATS = 1 if QUICK else 3
# The catalog generator writes about 21 triples per product.
TRIPLES_PER_PRODUCT = 21.04


def arg_value(name, default):
    if name in sys.argv:
        return sys.argv[sys.argv.index(name) + 1]
    return default


# ---- child side: one measurement, printed as JSON ----


def child(mode, path):
    with open(path, "rb") as f:
        data = f.read()
    result = {}
    if mode.startswith("korvan"):
        from korvan import rdf

        fmt = {"nt": rdf.RdfFormat.N_TRIPLES, "nq": rdf.RdfFormat.N_QUADS,
               "ttl": rdf.RdfFormat.TURTLE}[path.rsplit(".", 1)[1]]
        store = rdf.Store()
        wall, cpu = time.perf_counter(), time.process_time()
        store.load(data, fmt)
        result["wall"], result["cpu"] = time.perf_counter() - wall, time.process_time() - cpu
        result["statements"] = len(store)
        if mode == "korvan-dump":
            del data
            out_fmt = rdf.RdfFormat.N_QUADS if path.endswith(".nq") else rdf.RdfFormat.N_TRIPLES
            wall, cpu = time.perf_counter(), time.process_time()
            out = store.dump(format=out_fmt)
            result["wall"], result["cpu"] = time.perf_counter() - wall, time.process_time() - cpu
            result["bytes"] = len(out)
    elif mode == "rdflib":
        import rdflib

        g = rdflib.Graph()
        wall, cpu = time.perf_counter(), time.process_time()
        g.parse(data=data, format="nt")
        result["wall"], result["cpu"] = time.perf_counter() - wall, time.process_time() - cpu
        result["statements"] = len(g)
    print(json.dumps(result))


# ---- parent side ----


def best(runs):
    """The run with the least wall time."""
    return min(runs, key=lambda r: r["wall"])


def serdi(src, out_syntax, pin=True):
    in_syntax = {"nt": "ntriples", "nq": "nquads", "ttl": "turtle"}[src.rsplit(".", 1)[1]]
    runs = []
    for _ in range(REPEATS):
        _, wall, cpu, rss = measured(["serdi", "-i", in_syntax, "-o", out_syntax, src], pin)
        runs.append({"wall": wall, "cpu": cpu, "rss": rss})
    return best(runs)


def py_child(mode, src, pin, repeats=None):
    runs = []
    for _ in range(repeats or REPEATS):
        out, _, _, rss = measured([sys.executable, __file__, "--child", mode, src], pin, True)
        r = json.loads(out)
        r["rss"] = rss
        runs.append(r)
    return best(runs)


def generate(millions):
    os.makedirs(DATA, exist_ok=True)
    products = int(millions * 1_000_000 / TRIPLES_PER_PRODUCT)
    tag = f"{millions:g}m"
    files = {}
    for ext, extra in (("nt", []), ("nq", ["--graphs", "8"])):
        path = os.path.join(DATA, f"catalog-{tag}.{ext}")
        if not os.path.exists(path):
            with open(path + ".tmp", "wb") as f:
                subprocess.run([sys.executable, GEN, "--products", str(products)] + extra,
                               stdout=f, check=True)
            os.replace(path + ".tmp", path)
        files[ext] = path
    ttl = os.path.join(DATA, f"catalog-{tag}.ttl")
    if not os.path.exists(ttl):
        with open(ttl + ".tmp", "wb") as f:
            subprocess.run(["serdi", "-i", "ntriples", "-o", "turtle", files["nt"]], stdout=f,
                           check=True)
        os.replace(ttl + ".tmp", ttl)
    files["ttl"] = ttl
    with open(files["nt"], "rb") as f:
        files["count"] = sum(1 for _ in f)
    return files


def row(name, n, k, peer, peer_name):
    """One table row: each side's rate by wall time and by CPU time, CPU s, peak RSS; ratios."""

    def side(r):
        return (f"{n / r['wall'] / 1e6:>6.2f} {n / r['cpu'] / 1e6:>6.2f} {r['cpu']:>7.2f} "
                f"{r['rss']:>6.0f}")

    print(f"| {name:<26} | {side(k)} | {peer_name:<7} {side(peer)} "
          f"| {peer['wall'] / k['wall']:>6.2f}x | {peer['cpu'] / k['cpu']:>6.2f}x |")


def main():
    if "--child" in sys.argv:
        i = sys.argv.index("--child")
        child(sys.argv[i + 1], sys.argv[i + 2])
        return
    if shutil.which("serdi") is None:
        sys.exit("serdi is missing (bench/run.sh installs it)")
    sizes = [float(s) for s in arg_value("--sizes", "0.1" if QUICK else "1,5").split(",")]
    with open("/proc/loadavg") as f:
        load = f.read().split()[0]
    print(f"load average at start: {load}; 1-core runs pinned to core {CORE}; "
          f"{os.cpu_count()} cores; best of {REPEATS}")
    print("M/s: million statements per second of wall time and of CPU time (all threads); "
          "CPU s; peak RSS in MB")
    print(f"| {'measurement':<26} | {'korvan wall/cpu M/s, s, MB':<28} | "
          f"{'peer':<7} {'wall/cpu M/s, s, MB':<28} | {'wall':>7} | {'cpu':>7} |")
    print(f"|{'-' * 28}|{'-' * 30}|{'-' * 38}|{'-' * 9}|{'-' * 9}|")
    for millions in sizes:
        files = generate(millions)
        n = files["count"]
        tag = f"{n / 1e6:.2f}M"
        s_nt = serdi(files["nt"], "ntriples")
        k1 = py_child("korvan", files["nt"], True)
        row(f"load nt {tag}, 1 core", n, k1, s_nt, "serdi")
        kp = py_child("korvan", files["nt"], False)
        row(f"load nt {tag}, all cores", n, kp, s_nt, "serdi/1")
        if millions == sizes[0] and "--no-rdflib" not in sys.argv:
            rl = py_child("rdflib", files["nt"], True, repeats=1)
            row(f"load nt {tag} vs rdflib 1c", n, k1, rl, "rdflib")
            row(f"load nt {tag} vs rdflib all", n, kp, rl, "rdflib")
        s_ttl = serdi(files["ttl"], "ntriples")
        kt = py_child("korvan", files["ttl"], True)
        row(f"load ttl {tag}, 1 core", n, kt, s_ttl, "serdi")
        kd = py_child("korvan-dump", files["nt"], True)
        row(f"dump nt {tag}, 1 core", n, kd, s_nt, "serdi")
        s_nq = serdi(files["nq"], "nquads")
        kq = py_child("korvan-dump", files["nq"], True)
        row(f"dump nq {tag}, 1 core", n, kq, s_nq, "serdi")


if __name__ == "__main__":
    main()
