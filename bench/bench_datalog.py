"""The Datalog engine beside the clingo grounder on seeded graphs of about a million edges.

Programs, each over its own seeded input (`--quick`: a tenth of the edges):
  tc-forest  transitive closure of a forest of random recursive trees (every fact derived once);
  tc-cyclic  transitive closure of many small strongly connected clusters (facts derived many
             times);
  sg         same generation over mothers and fathers in many small families (four recursive rules
             fire every round);
  pt         Andersen-style points-to: new, assign, load and store, the field in the graph
             position (three recursive rules).

korvan's time covers filling the store from the facts, scheduling and the semi-naive evaluation
(native stage `korvan_datalog_bench`, on one thread and on all cores); the peer is Debian's
`gringo`, which computes the model of the stratified program while grounding (output discarded).
The table shows wall and CPU seconds, derived facts per second of wall time, peak resident
memory, and ratios against the peer.

    bench/run.sh datalog        # or: python bench/bench_datalog.py [--quick] [--only NAME]
                                #     [--inputs DIR] [--peer-timeout SECONDS]

`--inputs DIR` keeps the generated inputs in DIR and reuses them on later runs; `--only` runs
the named programs (comma-separated); the peer is stopped after `--peer-timeout` seconds (600 by
default) and its row then shows the timeout as a lower bound. The load average of the machine is
printed before and after the runs, since the figures mean little on a busy machine.
"""

import json
import os
import random
import signal
import subprocess
import sys
import tempfile
import threading
import time



def option(name, default=None):
    if name in sys.argv:
        return sys.argv[sys.argv.index(name) + 1]
    return default


QUICK = "--quick" in sys.argv
ONLY = option("--only")
INPUTS = option("--inputs")
PEER_TIMEOUT = float(option("--peer-timeout", "600"))
EDGES = 100_000 if QUICK else 1_000_000
NATIVE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "build-release", "bench",
                      "korvan_datalog_bench")

GRINGO_PROGRAMS = {
    "tc": """
tc(X,Y) :- e(X,Y).
tc(X,Z) :- tc(X,Y), e(Y,Z).
""",
    "sg": """
sg(X,Y) :- mo(X,P), mo(Y,P).
sg(X,Y) :- fa(X,P), fa(Y,P).
sg(X,Y) :- sg(P,Q), mo(X,P), mo(Y,Q).
sg(X,Y) :- sg(P,Q), mo(X,P), fa(Y,Q).
sg(X,Y) :- sg(P,Q), fa(X,P), mo(Y,Q).
sg(X,Y) :- sg(P,Q), fa(X,P), fa(Y,Q).
""",
    "pt": """
pt(V,O) :- new(V,O).
pt(V,O) :- pt(W,O), assign(V,W).
pt(V,O) :- pt(W,P), load(V,W,F), hpt(P,O,F).
sv(Y,P,F) :- pt(X,P), store(X,Y,F).
hpt(P,O,F) :- pt(Y,O), sv(Y,P,F).
""",
}


def tc_forest(rng):
    """A forest of random recursive trees: node i's parent is uniform among the nodes before it
    in its tree."""
    edges = []
    root = 0
    for i in range(1, EDGES + EDGES // 1000):
        if rng.random() < 0.001:
            root = i
            continue
        edges.append(("e", rng.randrange(root, i), i))
    return edges[:EDGES]


def tc_cyclic(rng):
    """Clusters of 25 nodes, each node with two out-edges inside its cluster."""
    edges = []
    size = 25
    clusters = EDGES // (size * 2)
    for c in range(clusters):
        base = c * size
        for i in range(size):
            # A ring through the cluster keeps it strongly connected; one more edge at random.
            edges.append(("e", base + i, base + (i + 1) % size))
            edges.append(("e", base + i, base + rng.randrange(size)))
    return edges


def same_generation(rng):
    """Families of five generations; every child has a mother and a father in the generation
    before it."""
    edges = []
    person = 0
    sizes = [4, 6, 9, 12, 15]
    while len(edges) < EDGES:
        previous = []
        for g, count in enumerate(sizes):
            generation = list(range(person, person + count))
            person += count
            if previous:
                for child in generation:
                    edges.append(("mo", child, rng.choice(previous)))
                    edges.append(("fa", child, rng.choice(previous)))
            previous = generation
    return edges[:EDGES]


def points_to(rng):
    """Modules of 40 variables (a function's locals, say), each with its own allocation sites
    and eight fields: a third of the variables allocate; the module's other statements assign,
    load and store between its own variables."""
    edges = []
    size = 40
    fields = 8
    statements = 160
    base = 0
    while len(edges) < EDGES:
        for v in range(base, base + size):
            if rng.random() < 0.3:
                edges.append(("new", v, v))  # the allocation site of v has v's number
        for _ in range(statements):
            kind = rng.random()
            a, b = base + rng.randrange(size), base + rng.randrange(size)
            if kind < 0.6:
                edges.append(("assign", a, b))
            elif kind < 0.8:
                edges.append(("load", a, b, rng.randrange(fields)))
            else:
                edges.append(("store", a, b, rng.randrange(fields)))
        base += size
    return edges[:EDGES]


CASES = [
    ("tc-forest", "tc", tc_forest),
    ("tc-cyclic", "tc", tc_cyclic),
    ("sg", "sg", same_generation),
    ("pt", "pt", points_to),
]


def write_inputs(tsv, lp, edges):
    with open(tsv, "w") as t, open(lp, "w") as g:
        for edge in edges:
            predicate, s, o = edge[0], edge[1], edge[2]
            graph = "f%d" % edge[3] if len(edge) > 3 else ""
            t.write("n%d\t<%s>\tn%d\t%s\n" % (s, predicate, o, graph))
            if len(edge) > 3:
                g.write("%s(%d,%d,%d).\n" % (predicate, s, o, edge[3]))
            else:
                g.write("%s(%d,%d).\n" % (predicate, s, o))


def timed(argv, stdout=subprocess.DEVNULL, timeout=None):
    """Runs argv; its wall seconds, CPU seconds, peak kilobytes, standard output and whether it
    was stopped at the timeout."""
    start = time.perf_counter()
    proc = subprocess.Popen(argv, stdout=stdout, stderr=subprocess.PIPE)
    timer = threading.Timer(timeout, proc.kill) if timeout else None
    if timer:
        timer.start()
    out = proc.stdout.read() if proc.stdout else b""
    err = proc.stderr.read()
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    if timer:
        timer.cancel()
    stopped = os.WIFSIGNALED(status) and os.WTERMSIG(status) == signal.SIGKILL
    if status != 0 and not stopped:
        raise RuntimeError("%s failed: %s" % (argv[0], err.decode()))
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss, out, stopped


def load_average():
    return "load average %.1f %.1f %.1f on %d cores" % (os.getloadavg() + (os.cpu_count(),))


def report(name, runs):
    peer_wall, _, _, _, peer_stopped = runs["gringo"]
    korvan_stats = runs["korvan 1"][3]
    derived = korvan_stats["facts"] - korvan_stats["input_facts"]
    one_thread = None
    for label, (wall, cpu, peak, stats, stopped) in runs.items():
        engine = (stats["fill_wall"] + stats["schedule_wall"] + stats["run_wall"]
                  if stats else wall)
        one_thread = one_thread or engine
        ratio = "%s%.2fx" % (">" if peer_stopped else "", peer_wall / engine) if stats else ""
        speedup = "%.2fx" % (one_thread / engine) if stats else ""
        print("%-10s %-10s %s%8.2f %9.2f %9.2f %12.0f %9.0f %9s %8s" %
              (name, label, ">" if stopped else " ", wall, cpu, engine, derived / engine,
               peak / 1024, ratio, speedup))
    print("%-10s %d input facts, %d derived; %d join steps; %s" %
          (name, korvan_stats["input_facts"], derived, korvan_stats["join_steps"],
           load_average()), flush=True)


def main():
    threads = os.cpu_count() or 1
    print(load_average())
    print("%-10s %-10s %9s %9s %9s %12s %9s %9s %8s" %
          ("program", "engine", "wall s", "cpu s", "engine s", "derived/s", "peak MB", "vs peer",
           "speed-up"), flush=True)
    with tempfile.TemporaryDirectory() as scratch:
        directory = INPUTS or scratch
        os.makedirs(directory, exist_ok=True)
        prog_path = {}
        for key, text in GRINGO_PROGRAMS.items():
            prog_path[key] = os.path.join(directory, key + "_rules.lp")
            with open(prog_path[key], "w") as f:
                f.write(text)
        for name, program, generate in CASES:
            if ONLY and name not in ONLY.split(","):
                continue
            tsv = os.path.join(directory, "%s-%d.tsv" % (name, EDGES))
            lp = os.path.join(directory, "%s-%d.lp" % (name, EDGES))
            if not (INPUTS and os.path.exists(tsv) and os.path.exists(lp)):
                write_inputs(tsv, lp, generate(random.Random(2024)))
            runs = {}
            # korvan on one thread, the peer, then korvan on every core: the peer runs between
            # the two so a change of load shows in both.
            wall, cpu, peak, out, stopped = timed([NATIVE, program, tsv, "1"],
                                                  stdout=subprocess.PIPE)
            runs["korvan 1"] = (wall, cpu, peak, json.loads(out), stopped)
            wall, cpu, peak, _, stopped = timed(["gringo", prog_path[program], lp],
                                                timeout=PEER_TIMEOUT)
            runs["gringo"] = (wall, cpu, peak, None, stopped)
            wall, cpu, peak, out, stopped = timed([NATIVE, program, tsv, str(threads)],
                                                  stdout=subprocess.PIPE)
            runs["korvan %d" % threads] = (wall, cpu, peak, json.loads(out), stopped)
            report(name, {k: runs[k] for k in ("korvan 1", "korvan %d" % threads, "gringo")})


if __name__ == "__main__":
    main()
