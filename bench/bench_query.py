"""SPARQL query throughput: korvan's Store.query beside Jena ARQ (in memory) and rdflib.

The catalog of ../shared/bench/gen_catalog.py (100k products, about 2.6M triples) is loaded once
into a korvan Store and into Jena's two in-memory datasets, the faster of which counts per query
(load and JVM start are not measured); each query is then run repeatedly for a couple of seconds,
parsed and planned every time, every row consumed. rdflib is measured on the 10k-product catalog
beside korvan on the same one. One thread for every engine. Times are process CPU time, the best
of several batches, so that other load on a shared machine stays out of the figures.

    bench/run.sh query            # bench/run.sh installs Jena (Debian libapache-jena-java)
    python bench/bench_query.py --quick
"""

import argparse
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile

HERE = pathlib.Path(__file__).resolve().parent
GEN = HERE.parent.parent / "shared" / "bench" / "gen_catalog.py"
if not GEN.exists():  # a worktree sits one level deeper than the main checkout
    GEN = HERE.parent.parent.parent / "shared" / "bench" / "gen_catalog.py"
CACHE = HERE / ".data"
JENA_JARS = "/usr/share/java"

PREFIXES = """PREFIX ex: <http://example.org/catalog/>
PREFIX rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#>
PREFIX rdfs: <http://www.w3.org/2000/01/rdf-schema#>
PREFIX xsd: <http://www.w3.org/2001/XMLSchema#>
"""


def queries(products):
    values = " ".join(f"<http://example.org/catalog/product/{i * 7 % products}>"
                      for i in range(1000))
    return [
        ("one-product lookup",
         "SELECT ?p ?o WHERE { <http://example.org/catalog/product/4242> ?p ?o }"),
        ("star BGP, three FILTERs",
         "SELECT ?p ?price ?w WHERE { ?p a ex:Product ; ex:price ?price ; ex:weight ?w ; "
         "ex:producer ?m . FILTER(?price < 5000) FILTER(?w > 40000) FILTER(?w < 45000) }"),
        ("BIND arithmetic over all products",
         "SELECT ?p ?x WHERE { ?p ex:price ?price ; ex:weight ?w . BIND(?price * 2 + ?w AS ?x) }"),
        ("VALUES lookup of 1000 products",
         "SELECT ?p ?price WHERE { VALUES ?p { " + values + " } ?p ex:price ?price }"),
        ("DISTINCT types", "SELECT DISTINCT ?t WHERE { ?s a ?t }"),
        ("LIMIT 10 scan", "SELECT ?s ?p ?o WHERE { ?s ?p ?o } LIMIT 10"),
        ("patterns in a selective order",
         "SELECT ?r ?rating WHERE { ?p ex:producer <http://example.org/catalog/producer/7> . "
         "?r ex:reviewOf ?p ; ex:rating ?rating }"),
        ("REGEX over review texts",
         "SELECT ?r WHERE { ?r ex:text ?t FILTER(REGEX(?t, \"^Quiet.*carbon\")) }"),
    ]


def catalog(products):
    CACHE.mkdir(exist_ok=True)
    path = CACHE / f"catalog-{products}.nt"
    if not path.exists():
        partial = path.with_suffix(".partial")
        with open(partial, "wb") as out:
            subprocess.run([sys.executable, str(GEN), "--products", str(products)], stdout=out,
                           check=True)
        partial.rename(path)
    return path


def timed(run, seconds):
    """CPU seconds per run: a warm-up (`seconds` and at least 5 runs), then batches of at least
    0.5 s of process CPU time for about `seconds`; the best batch counts, which keeps other load
    on the machine out of it."""
    warm_end = time.perf_counter() + seconds
    rows, warm = run(), 1
    while time.perf_counter() < warm_end or warm < 5:
        run()
        warm += 1
    best, batches, end = float("inf"), 0, time.perf_counter() + seconds
    while time.perf_counter() < end or batches < 3:
        start, runs = time.process_time(), 0
        while True:
            rows = run()
            runs += 1
            used = time.process_time() - start
            if used >= 0.5:
                break
        best = min(best, used / runs)
        batches += 1
    return best, rows


def korvan_times(path, qs, seconds):
    from korvan_native import rdf
    store = rdf.Store()
    store.load(path=str(path), format=rdf.RdfFormat.N_TRIPLES)
    store.checkpoint()
    out = []
    for _, text in qs:
        def run(text=PREFIXES + text):
            result = store.query(text)
            if isinstance(result, rdf.QueryBoolean):
                return int(bool(result))
            rows = 0
            for _ in result:
                rows += 1
            return rows
        out.append(timed(run, seconds))
    return out


def jena_classpath(workdir):
    """Jena's jars, after a directory holding the shaded xerces message bundles where its classes
    look for them (Debian's jena-core keeps them under org/apache/jena/ext/xerces/)."""
    bundles = workdir / "xerces-bundles"
    with zipfile.ZipFile(f"{JENA_JARS}/jena-core.jar") as jar:
        for name in jar.namelist():
            if name.startswith("org/apache/jena/ext/xerces/") and name.endswith(".properties"):
                target = bundles / "xerces" / name[len("org/apache/jena/ext/xerces/"):]
                target.parent.mkdir(parents=True, exist_ok=True)
                target.write_bytes(jar.read(name))
    jars = [f"{JENA_JARS}/{j}.jar" for j in (
        "jena-arq", "jena-core", "jena-base", "jena-iri", "jena-dboe-base", "jena-dboe-storage",
        "jena-dboe-transaction", "jena-dboe-trans-data", "jena-dboe-index", "jena-tdb",
        "commons-lang3", "commons-io", "commons-codec", "commons-compress", "commons-csv",
        "dexx.collection", "slf4j-api", "slf4j-nop", "jackson-core", "jackson-databind",
        "jackson-annotations", "jsonld-java", "thrift", "gson", "httpclient", "httpcore",
        "titanium-json-ld", "jakarta.json-api", "protobuf", "guava")]
    return ":".join([str(bundles)] + [j for j in jars if os.path.exists(j)])


def jena_times(path, qs, seconds):
    """Per query, the faster of Jena's two in-memory datasets (the general one and the
    transactional one): neither is ahead on every query."""
    if shutil.which("java") is None or not os.path.exists(f"{JENA_JARS}/jena-arq.jar"):
        return None
    with tempfile.TemporaryDirectory() as tmp:
        work = pathlib.Path(tmp)
        classpath = jena_classpath(work)
        subprocess.run(["javac", "-d", str(work), "-cp", classpath,
                        str(HERE / "jena" / "QueryBench.java")], check=True)
        query_file = work / "queries.rq"
        query_file.write_text("\n#--\n".join(PREFIXES + text for _, text in qs))
        runs = []
        for kind in ("general", "txn"):
            proc = subprocess.run(
                ["java", "-Xmx8g", "-XX:ActiveProcessorCount=1", "-cp",
                 f"{work}:{classpath}", "QueryBench", str(path), str(query_file), str(seconds),
                 kind], check=True, capture_output=True, text=True)
            out = []
            for line in proc.stdout.splitlines()[1:]:
                _, secs, rows = line.split()
                out.append((float(secs), int(rows)))
            runs.append(out)
    return [min(pair, key=lambda t: t[0]) for pair in zip(*runs)]


def rdflib_times(path, qs, seconds):
    try:
        import rdflib
    except ImportError:
        return None
    graph = rdflib.Graph()
    graph.parse(str(path), format="nt")
    out = []
    for _, text in qs:
        def run(text=PREFIXES + text):
            return sum(1 for _ in graph.query(text))
        start = time.process_time()
        rows = run()
        first = time.process_time() - start
        out.append((first, rows) if first > seconds else timed(run, seconds))
    return out


def ms(t):
    return f"{t * 1000:10.3f}" if t is not None else f"{'-':>10}"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--quick", action="store_true", help="small catalogs, short runs")
    args = ap.parse_args()
    big, small, seconds = (10000, 2000, 0.5) if args.quick else (100000, 10000, 2.0)
    # One thread for every engine: the worker pool is sized from the CPUs the process may use.
    os.sched_setaffinity(0, {min(os.sched_getaffinity(0))})
    big_path, small_path = catalog(big), catalog(small)
    q_big, q_small = queries(big), queries(small)
    k_big = korvan_times(big_path, q_big, seconds)
    j_big = jena_times(big_path, q_big, seconds)
    k_small = korvan_times(small_path, q_small, seconds)
    r_small = rdflib_times(small_path, q_small, seconds)
    print("SPARQL queries: CPU ms per query (parse, plan, run, every row consumed)")
    print(f"{'query':36} {'korvan':>10} {'jena':>10} {'jena/k':>8} | {'korvan':>10} {'rdflib':>10}"
          f" {'rdflib/k':>9}  rows")
    print(f"{'':36} {f'{big // 1000}k products':>30} | {f'{small // 1000}k products':>31}")
    for i, (name, _) in enumerate(q_big):
        kb, rows_b = k_big[i]
        jb = j_big[i][0] if j_big else None
        ks = k_small[i][0]
        rs = r_small[i][0] if r_small else None
        ratio_j = f"{jb / kb:8.1f}" if jb else f"{'-':>8}"
        ratio_r = f"{rs / ks:9.0f}" if rs else f"{'-':>9}"
        check = ""
        if j_big and j_big[i][1] != rows_b:
            check = f" (jena rows {j_big[i][1]})"
        if r_small and r_small[i][1] != k_small[i][1]:
            check += f" (rdflib rows {r_small[i][1]} vs {k_small[i][1]})"
        print(f"{name:36} {ms(kb)} {ms(jb)} {ratio_j} | {ms(ks)} {ms(rs)} {ratio_r}  {rows_b}{check}")


if __name__ == "__main__":
    main()
