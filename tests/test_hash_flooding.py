"""Loading many terms that share one fixed-key hash takes about as long as loading ordinary
ones: the tables that place terms from outside hash them with keys of the process's own."""

import time

import pytest

from colliding_iris import colliding_iris, ordinary_iris, reduced_words
from korvan_native import rdf

NamedNode, Quad = rdf.NamedNode, rdf.Quad
Store, MutableDataset, RdfFormat = rdf.Store, rdf.MutableDataset, rdf.RdfFormat

COUNT = 50_000
P, O = NamedNode("x:p"), NamedNode("x:o")


def lines(iris):
    return "".join(f"<{iri}> <x:p> <x:o> .\n" for iri in iris).encode()


def load_ntriples(iris):
    doc = lines(iris)
    return lambda: Store().load(doc, RdfFormat.N_TRIPLES)


def load_turtle_into_store_with_a_quad(iris):
    doc = lines(iris)

    def run():
        store = Store()
        store.add(Quad(NamedNode("x:s"), P, O))
        store.load(doc, RdfFormat.TURTLE)

    return run


def add_to_mutable_dataset(iris):
    quads = [Quad(NamedNode(iri), P, O) for iri in iris]

    def run():
        dataset = MutableDataset()
        for quad in quads:
            dataset.add(quad)

    return run


def best_time(run, rounds=3):
    best = float("inf")
    for _ in range(rounds):
        start = time.perf_counter()
        run()
        best = min(best, time.perf_counter() - start)
    return best


def test_the_colliding_iris_share_one_fixed_hash():
    iris = colliding_iris(COUNT)
    assert len(set(iris)) == COUNT and {len(iri) for iri in iris} == {32}
    assert len({reduced_words(iri) for iri in iris}) == 1
    assert len({hash(NamedNode(iri)) for iri in iris[:100]}) == 1


# A table that placed the colliding IRIs by their fixed hash would probe through all earlier ones
# for each: 50k of them took 13 s to load as N-Triples, 500 times the ordinary figure.
@pytest.mark.parametrize(
    "workload", [load_ntriples, load_turtle_into_store_with_a_quad, add_to_mutable_dataset]
)
def test_colliding_iris_load_about_as_fast_as_ordinary_ones(workload):
    ordinary = best_time(workload(ordinary_iris(COUNT)))
    colliding = best_time(workload(colliding_iris(COUNT)))
    assert colliding < 10 * ordinary + 0.05, (colliding, ordinary)
