"""Term objects: korvan.rdf NamedNode and Literal beside rdflib URIRef and Literal.

Each library creates one million IRIs and one million literals (the same texts for both), hashes
every term, and compares every term with an equal copy of it. Prints ops/s, peak traced memory
of the creation step, and the korvan/rdflib ratio.

    bench/run.sh terms            # or: python bench/bench_terms.py [--quick]
"""

import gc
import sys
import time
import tracemalloc

import rdflib
from korvan import rdf

N = 100_000 if "--quick" in sys.argv else 1_000_000
XSD_INTEGER = "http://www.w3.org/2001/XMLSchema#integer"

IRIS = [f"http://example.org/entity/{i}/name" for i in range(N)]
VALUES = [str(i * 7919) for i in range(N)]


def korvan_make():
    dt = rdf.NamedNode(XSD_INTEGER)
    return [rdf.NamedNode(s) for s in IRIS], [rdf.Literal(v, datatype=dt) for v in VALUES]


def rdflib_make():
    dt = rdflib.URIRef(XSD_INTEGER)
    return [rdflib.URIRef(s) for s in IRIS], [rdflib.Literal(v, datatype=dt) for v in VALUES]


def timed(fn):
    gc.collect()
    start = time.perf_counter()
    result = fn()
    return time.perf_counter() - start, result


def peak_memory(fn):
    """Peak bytes traced while fn runs (the objects it makes are alive at the peak)."""
    gc.collect()
    tracemalloc.start()
    result = fn()
    peak = tracemalloc.get_traced_memory()[1]
    tracemalloc.stop()
    del result
    return peak


def measure(make):
    """(ops/s of create, hash, compare; peak MB of create) for one library."""
    create_s, (iris, lits) = timed(make)
    _, (iris2, lits2) = timed(make)
    terms, copies = iris + lits, iris2 + lits2
    hash_s, _ = timed(lambda: [hash(t) for t in terms])
    eq_s, equal = timed(lambda: sum(a == b for a, b in zip(terms, copies)))
    assert equal == len(terms)
    ops = len(terms)
    del iris, lits, iris2, lits2, terms, copies
    return (ops / create_s, ops / hash_s, ops / eq_s), peak_memory(make) / 2**20


def main():
    kv_rates, kv_mem = measure(korvan_make)
    rl_rates, rl_mem = measure(rdflib_make)
    print(f"{N:,} NamedNode/URIRef + {N:,} Literal objects (target: korvan >= 3x rdflib)")
    print(f"| {'operation':<22} | {'korvan':>14} | {'rdflib':>14} | {'ratio':>7} |")
    print(f"|{'-' * 24}|{'-' * 16}|{'-' * 16}|{'-' * 9}|")
    for name, k, r in zip(["create (ops/s)", "hash (ops/s)", "compare == (ops/s)"],
                          kv_rates, rl_rates):
        print(f"| {name:<22} | {k:>14,.0f} | {r:>14,.0f} | {k / r:>6.1f}x |")
    print(f"| {'peak memory of create':<22} | {kv_mem:>11.1f} MB | {rl_mem:>11.1f} MB | "
          f"{kv_mem / rl_mem:>6.2f}x |")


if __name__ == "__main__":
    main()
