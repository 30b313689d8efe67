"""JSON-LD reading and writing: korvan beside pyld (Debian's python3-pyld).

Input: the catalog of 10,000 products (`gen_catalog.py`, about 300,000 statements) written as a
JSON-LD document of node objects under a context of prefixes and terms (typed terms, node
references, a language map, native numbers, embedded blank-node addresses), generated once into
`bench/out/data`.

- to N-Quads: `rdf.from_json_ld(text)` against pyld's `json.loads(text)` then
  `jsonld.to_rdf(doc, {"format": "application/n-quads"})`, both from the same text.
- expanded output: `Store.dump(format=RdfFormat.JSON_LD)` of the catalog (loaded before the
  timer) against pyld's `jsonld.from_rdf(dataset)` of the same statements handed over already
  parsed, in pyld's own dataset form (the expanded document as Python objects, not yet text).
  pyld's N-Quads parser compares each statement with every one before it in its graph, so
  `jsonld.from_rdf(nquads, {"format": "application/n-quads"})` is quadratic: it is measured on
  its own row, at a tenth of the size, beside korvan's `Store.load` plus `dump` of the same text.

Each measurement runs in its own process pinned to one core (both libraries work on one
thread); korvan and pyld run in turn, best of 3 each, and the load average is printed. The table
gives wall and CPU seconds, peak RSS and the pyld/korvan ratios.

    bench/run.sh jsonld            # or: python bench/bench_jsonld.py [--quick]
"""

import json
import os
import subprocess
import sys
import time

from bench_common import CORE, DATA, GEN, measured

HERE = os.path.dirname(os.path.abspath(__file__))
QUICK = "--quick" in sys.argv
PRODUCTS = 1000 if QUICK else 10000
REPEATS = 1 if QUICK else 3
# pyld is Debian's package of the system interpreter.
PEER_PYTHON = "/usr/bin/python3"

EX = "http://example.org/catalog/"
CONTEXT = {
    "ex": EX,
    "rdfs": "http://www.w3.org/2000/01/rdf-schema#",
    "xsd": "http://www.w3.org/2001/XMLSchema#",
    "Product": "ex:Product",
    "Producer": "ex:Producer",
    "label": {"@id": "rdfs:label", "@container": "@language"},
    "producer": {"@id": "ex:producer", "@type": "@id"},
    "country": {"@id": "ex:country", "@type": "@id"},
    "feature": {"@id": "ex:feature", "@type": "@id"},
    "reviewOf": {"@id": "ex:reviewOf", "@type": "@id"},
    "weight": {"@id": "ex:weight", "@type": "xsd:integer"},
    "rating": {"@id": "ex:rating", "@type": "xsd:integer"},
    "price": {"@id": "ex:price", "@type": "xsd:decimal"},
    "released": {"@id": "ex:released", "@type": "xsd:date"},
    "score": "ex:score",
    "warehouse": "ex:warehouse",
    "city": "ex:city",
    "zip": "ex:zip",
    "text": "ex:text",
}
TERMS = {v["@id"] if isinstance(v, dict) else v: k for k, v in CONTEXT.items()
         if k not in ("ex", "rdfs", "xsd", "Product", "Producer")}


def compact(iri):
    return "ex:" + iri[len(EX):] if iri.startswith(EX) else iri


def expanded(term):
    if term.startswith("ex:"):
        return EX + term[3:]
    if term.startswith("rdfs:"):
        return "http://www.w3.org/2000/01/rdf-schema#" + term[5:]
    return term


def make_inputs():
    """The catalog as N-Triples and as a JSON-LD document of node objects."""
    os.makedirs(DATA, exist_ok=True)
    nt_path = os.path.join(DATA, f"jsonld-catalog-{PRODUCTS}.nt")
    jsonld_path = os.path.join(DATA, f"jsonld-catalog-{PRODUCTS}.jsonld")
    dataset_path = os.path.join(DATA, f"jsonld-catalog-{PRODUCTS}.pyld.json")
    small_path = os.path.join(DATA, f"jsonld-catalog-{PRODUCTS // 10}-small.nt")
    if all(os.path.exists(p) for p in (nt_path, jsonld_path, dataset_path, small_path)):
        return nt_path, jsonld_path, dataset_path, small_path
    nt = subprocess.run([sys.executable, GEN, "--products", str(PRODUCTS)], check=True,
                        capture_output=True).stdout
    with open(small_path, "wb") as f:
        f.write(subprocess.run([sys.executable, GEN, "--products", str(PRODUCTS // 10)],
                               check=True, capture_output=True).stdout)
    from korvan import rdf

    with open(dataset_path, "w", encoding="utf-8") as f:
        json.dump(pyld_dataset(rdf.parse(nt, rdf.RdfFormat.N_TRIPLES), rdf), f)

    nodes, blanks = {}, {}
    for quad in rdf.parse(nt, rdf.RdfFormat.N_TRIPLES):
        s, p, o = quad.subject, quad.predicate.value, quad.object
        table = blanks if isinstance(s, rdf.BlankNode) else nodes
        node = table.setdefault(s.value, {} if table is blanks else {"@id": compact(s.value)})
        if p == "http://www.w3.org/1999/02/22-rdf-syntax-ns#type":
            node.setdefault("@type", []).append(compact(o.value))
            continue
        name = TERMS[compact(p)] if compact(p) in TERMS else TERMS[p.replace(
            "http://www.w3.org/2000/01/rdf-schema#", "rdfs:")]
        if name == "label":
            node.setdefault("label", {}).setdefault(o.language, []).append(o.value)
        elif isinstance(o, rdf.BlankNode):
            node[name] = o.value
        elif isinstance(o, rdf.NamedNode):
            node.setdefault(name, []).append(compact(o.value))
        elif name == "score":
            # A native JSON number: pyld turns only numbers into xsd:double literals.
            node.setdefault(name, []).append(float(o.value))
        else:
            node.setdefault(name, []).append(o.value)
    # Addresses are embedded where they are used.
    for node in nodes.values():
        if "warehouse" in node:
            node["warehouse"] = blanks[node["warehouse"]]
    doc = {"@context": CONTEXT, "@graph": list(nodes.values())}
    with open(nt_path, "wb") as f:
        f.write(nt)
    with open(jsonld_path, "w", encoding="utf-8") as f:
        json.dump(doc, f)
    return nt_path, jsonld_path, dataset_path, small_path


def pyld_dataset(quads, rdf):
    """The default graph's statements in pyld's dataset form, as its N-Quads parser makes them."""
    def term(t):
        if isinstance(t, rdf.BlankNode):
            return {"type": "blank node", "value": "_:" + t.value}
        if isinstance(t, rdf.NamedNode):
            return {"type": "IRI", "value": t.value}
        out = {"type": "literal", "value": t.value, "datatype": t.datatype.value}
        if t.language:
            out["language"] = t.language
        return out

    return {"@default": [{"subject": term(q.subject), "predicate": term(q.predicate),
                          "object": term(q.object)} for q in quads]}


def child(mode, path):
    with open(path, "rb") as f:
        data = f.read()
    result = {}
    if mode == "korvan-to-rdf":
        from korvan import rdf

        text = data.decode()
        wall, cpu = time.perf_counter(), time.process_time()
        out = rdf.from_json_ld(text)
        result["wall"], result["cpu"] = time.perf_counter() - wall, time.process_time() - cpu
        result["statements"] = out.count(b"\n")
    elif mode == "korvan-dump":
        from korvan import rdf

        store = rdf.Store()
        store.load(data, rdf.RdfFormat.N_TRIPLES)
        wall, cpu = time.perf_counter(), time.process_time()
        out = store.dump(format=rdf.RdfFormat.JSON_LD)
        result["wall"], result["cpu"] = time.perf_counter() - wall, time.process_time() - cpu
        result["statements"] = len(store)
        result["bytes"] = len(out)
    elif mode == "korvan-load-dump":
        from korvan import rdf

        wall, cpu = time.perf_counter(), time.process_time()
        store = rdf.Store()
        store.load(data, rdf.RdfFormat.N_TRIPLES)
        out = store.dump(format=rdf.RdfFormat.JSON_LD)
        result["wall"], result["cpu"] = time.perf_counter() - wall, time.process_time() - cpu
        result["statements"] = len(store)
    elif mode == "pyld-from-dataset":
        from pyld import jsonld

        dataset = json.loads(data)
        wall, cpu = time.perf_counter(), time.process_time()
        out = jsonld.from_rdf(dataset)
        result["wall"], result["cpu"] = time.perf_counter() - wall, time.process_time() - cpu
        result["statements"] = len(dataset["@default"])
    elif mode == "pyld-to-rdf":
        from pyld import jsonld

        text = data.decode()
        wall, cpu = time.perf_counter(), time.process_time()
        out = jsonld.to_rdf(json.loads(text), {"format": "application/n-quads"})
        result["wall"], result["cpu"] = time.perf_counter() - wall, time.process_time() - cpu
        result["statements"] = out.count("\n")
    elif mode == "pyld-from-rdf":
        from pyld import jsonld

        text = data.decode()
        wall, cpu = time.perf_counter(), time.process_time()
        out = jsonld.from_rdf(text, {"format": "application/n-quads"})
        result["wall"], result["cpu"] = time.perf_counter() - wall, time.process_time() - cpu
        result["statements"] = len(out)
    print(json.dumps(result))


def run(python, mode, path):
    command = [python, os.path.abspath(__file__), "--child", mode, path]
    out, _, _, rss = measured(command, True, True)
    result = json.loads(out)
    result["rss"] = rss
    return result


def best_of_alternating(korvan_mode, peer_mode, path, peer_path=None):
    """Best korvan and best pyld run, the two run in turn so that both see the same load."""
    ours, theirs = [], []
    for _ in range(REPEATS):
        ours.append(run(sys.executable, korvan_mode, path))
        theirs.append(run(PEER_PYTHON, peer_mode, peer_path or path))
    return min(ours, key=lambda r: r["wall"]), min(theirs, key=lambda r: r["wall"])


def load_average():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def main():
    if "--child" in sys.argv:
        i = sys.argv.index("--child")
        child(sys.argv[i + 1], sys.argv[i + 2])
        return
    if subprocess.run([PEER_PYTHON, "-c", "import pyld"], capture_output=True).returncode != 0:
        sys.exit("pyld is missing: apt-get install python3-pyld")
    nt_path, jsonld_path, dataset_path, small_path = make_inputs()
    load_before = load_average()
    rows = [
        ("JSON-LD -> N-Quads", *best_of_alternating("korvan-to-rdf", "pyld-to-rdf", jsonld_path)),
        ("dataset -> expanded JSON-LD",
         *best_of_alternating("korvan-dump", "pyld-from-dataset", nt_path, dataset_path)),
        (f"N-Quads text -> expanded, {PRODUCTS // 10}",
         *best_of_alternating("korvan-load-dump", "pyld-from-rdf", small_path)),
    ]
    print(f"catalog of {PRODUCTS} products; one core each; best of {REPEATS}, korvan and pyld "
          f"in turn; load average {load_before} before, {load_average()} after")
    print(f"| {'measurement':28} | {'korvan wall s, cpu s, MB':26} | "
          f"{'pyld wall s, cpu s, MB':26} | {'wall':>6} | {'cpu':>6} |")
    print(f"|{'-' * 30}|{'-' * 28}|{'-' * 28}|{'-' * 8}|{'-' * 8}|")
    for name, k, p in rows:
        print(f"| {name:28} | {k['wall']:8.3f} {k['cpu']:8.3f} {k['rss']:7.0f} | "
              f"{p['wall']:8.3f} {p['cpu']:8.3f} {p['rss']:7.0f} | "
              f"{p['wall'] / k['wall']:6.1f} | {p['cpu'] / k['cpu']:6.1f} |")
    print(f"statements: korvan {rows[0][1]['statements']}, pyld {rows[0][2]['statements']}")

if __name__ == "__main__":
    main()
