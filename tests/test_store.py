"""Store and MutableDataset: edits, counts, iteration, patterns, checkpoint and borrows."""

import inspect
import threading

import pytest

from korvan_native import rdf

NamedNode, BlankNode, Literal, Triple, Quad, DefaultGraph = (
    rdf.NamedNode, rdf.BlankNode, rdf.Literal, rdf.Triple, rdf.Quad, rdf.DefaultGraph)
Store, MutableDataset, RdfFormat = rdf.Store, rdf.MutableDataset, rdf.RdfFormat

S, P, O, G = (NamedNode(f"urn:x:{n}") for n in "spog")
Q1 = Quad(S, P, O)
Q2 = Quad(S, P, Literal("v"), G)
Q3 = Quad(O, P, S)


def test_classes_share_the_quad_store_base_and_carry_signatures():
    assert Store.__mro__[1] is MutableDataset.__mro__[1]
    assert Store.__mro__[1].__name__ == "QuadStore"
    assert str(inspect.signature(Store.add)) == "(self, /, quad)"
    assert str(inspect.signature(MutableDataset.quads_for_pattern)) == (
        "(self, /, subject=None, predicate=None, object=None, graph_name=None, *, "
        "any_graph=False)")


def test_new_store_is_empty():
    store = Store()
    assert store.change_size() == (0, 0)
    assert len(store) == 0
    assert list(store) == []


def test_store_change_size_is_the_net_change_against_the_base():
    store = Store()
    assert store.add(Q1) is None
    assert store.change_size() == (1, 0)
    store.add(Q1)
    assert store.change_size() == (1, 0)
    store.remove(Q1)
    assert store.change_size() == (0, 0)
    store.add(Q1)
    store.checkpoint()
    assert store.change_size() == (0, 0) and list(store) == [Q1]
    store.remove(Q1)
    assert store.change_size() == (0, 1) and len(store) == 0
    store.add(Q1)
    assert store.change_size() == (0, 0) and list(store) == [Q1]


def test_remove_of_unknown_quad_is_a_no_op():
    store = Store()
    store.add(Q1)
    assert store.remove(Quad(NamedNode("urn:never"), P, O)) is None
    assert list(store) == [Q1]


@pytest.mark.parametrize("quad", [
    Quad(NamedNode("foo"), P, O),
    Quad(S, P, Literal("1", datatype=NamedNode("int"))),
    Quad(S, P, Triple(S, P, NamedNode("rel"))),
])
@pytest.mark.parametrize("cls", [Store, MutableDataset])
def test_relative_iris_are_refused_and_change_nothing(cls, quad):
    store = cls()
    store.add(Q1)
    with pytest.raises(ValueError, match="^iri-relative-no-base: "):
        store.add(quad)
    assert list(store) == [Q1]


@pytest.mark.parametrize("value", [Triple(S, P, O), "urn:x:s", None])
@pytest.mark.parametrize("method", ["add", "remove"])
def test_non_quads_are_refused(method, value):
    with pytest.raises(TypeError, match="Quad") as caught:
        getattr(Store(), method)(value)
    assert "while processing 'quad'" in caught.value.__notes__


@pytest.mark.parametrize("cls", [Store, MutableDataset])
def test_iteration_reads_the_store_as_it_was_at_the_call(cls):
    store = cls()
    store.add(Q2)
    store.checkpoint() if cls is Store else store.compact()
    store.add(Q3)
    store.add(Q1)
    it = iter(store)
    first = next(it)
    store.add(Quad(S, P, NamedNode("urn:x:later")))  # neither edit reaches the iterator
    store.remove(Q2)
    rest = list(it)
    assert sorted(map(str, [first, *rest])) == sorted(map(str, [Q1, Q2, Q3]))
    assert len(store) == 3 == len(list(store))
    assert type(it).__name__ == "QuadIter" and iter(it) is it
    # The order is the store's frozen order: the one it keeps once checkpointed.
    store.remove(Quad(S, P, NamedNode("urn:x:later")))
    store.add(Q2)
    before = list(store)
    store.checkpoint() if cls is Store else store.compact()
    assert list(store) == before


def test_mutable_dataset_edits_report_changes():
    ds = MutableDataset()
    assert ds.add(Q1) is True and ds.add(Q1) is False
    assert ds.contains(Q1)
    assert ds.remove(Q1) is True and ds.remove(Q1) is False
    assert ds.remove(Quad(NamedNode("urn:never"), P, O)) is False
    ds.add(Q1)
    ds.compact()
    assert ds.contains(Q1)
    assert ds.remove(Q1) is True and not ds.contains(Q1)
    assert ds.add(Q1) is True and ds.contains(Q1)


def test_compact_of_empty_dataset():
    ds = MutableDataset()
    ds.compact()
    assert len(ds) == 0


@pytest.mark.parametrize("kwargs,expected", [
    ({}, [Q1, Q3]),
    ({"any_graph": True}, [Q1, Q3, Q2]),
    ({"graph_name": G}, [Q2]),
    ({"graph_name": DefaultGraph()}, [Q1, Q3]),
    ({"subject": S}, [Q1]),
    ({"predicate": P, "object": S}, [Q3]),
    ({"subject": Literal("x")}, []),
    ({"subject": NamedNode("urn:unknown")}, []),
    ({"graph_name": NamedNode("urn:unknown")}, []),
    ({"object": Literal("v"), "any_graph": True}, [Q2]),
])
def test_quads_for_pattern(kwargs, expected):
    ds = MutableDataset()
    for q in (Q1, Q3, Q2):
        ds.add(q)
    assert ds.quads_for_pattern(**kwargs) == expected


def test_quads_for_pattern_lists_base_before_additions():
    ds = MutableDataset()
    ds.add(Q3)
    ds.compact()
    ds.add(Q1)
    found = ds.quads_for_pattern()
    assert found == [Q3, Q1]
    ds.remove(Q1)
    assert found == [Q3, Q1]  # a returned list is the caller's


@pytest.mark.parametrize("kwargs,message", [
    ({"subject": "urn:x:s"}, "expected an RDF term"),
    ({"graph_name": 1, "any_graph": True}, "a graph name must be"),
    ({"graph_name": Literal("g")}, "a graph name must be"),
    ({"any_graph": 1}, "PyBool"),
])
def test_quads_for_pattern_refusals(kwargs, message):
    with pytest.raises(TypeError, match=message):
        MutableDataset().quads_for_pattern(**kwargs)


def test_typed_blank_label_differs_from_loaded_blank_node():
    ds = MutableDataset()
    ds.load(b"_:x <urn:x:p> <urn:x:o> .", RdfFormat.N_TRIPLES)
    typed = Quad(BlankNode("x"), P, O)
    assert not ds.contains(typed)
    [loaded] = ds.quads_for_pattern(predicate=P)
    assert loaded != typed and ds.contains(loaded)
    assert ds.remove(loaded) is True and len(ds) == 0


def test_blank_nodes_from_python_share_scope_zero():
    store = Store()
    store.add(Quad(BlankNode("x"), P, O))
    store.add(Quad(BlankNode("x"), P, S))
    store.load("_:x <urn:x:p> <urn:x:o> .", RdfFormat.N_TRIPLES)
    subjects = {q.subject for q in store}
    assert len(subjects) == 2 and BlankNode("x") in subjects


def test_store_capsule_is_a_snapshot():
    store = Store()
    store.add(Q1)
    capsule = store._store_capsule()
    assert type(capsule).__name__ == "PyCapsule"
    assert "korvan-validation-dataset" in repr(capsule)
    store.add(Q2)
    del capsule


def test_constructors_take_no_arguments():
    with pytest.raises(TypeError):
        Store(1)
    with pytest.raises(TypeError):
        MutableDataset(x=1)


def test_a_load_holds_the_store_exclusively():
    # A reader or writer on another thread meets the load's borrow and fails at once.
    lines = "".join(f"<urn:x:s{i}> <urn:x:p> \"{i}\" .\n" for i in range(200000)).encode()
    store = Store()
    started = threading.Event()
    errors = []

    def load():
        started.set()
        store.load(lines, RdfFormat.N_TRIPLES)

    thread = threading.Thread(target=load)
    thread.start()
    started.wait()
    while thread.is_alive():
        for call in (lambda: store.change_size(), lambda: store.add(Q1),
                     lambda: store.query("ASK {}")):
            try:
                call()
            except RuntimeError as error:
                errors.append(str(error))
    thread.join()
    assert set(errors) <= {"Already mutably borrowed", "Already borrowed"}
    assert len(store) >= 200000


@pytest.mark.parametrize("fold", [False, True])
def test_statement_layer_quads_read_back_before_and_after_checkpoint(fold):
    doc = ("@prefix ex: <http://example.org/> .\n"
           "ex:s ex:p ex:o {| ex:q ex:r |} .\n")
    ds = MutableDataset()
    ds.load(doc, RdfFormat.TURTLE)
    if fold:
        ds.compact()
    quads = list(ds)
    assert len(quads) == len(ds) == 3
    assert sum(q.predicate == NamedNode(
        "http://www.w3.org/1999/02/22-rdf-syntax-ns#reifies") for q in quads) == 1
    assert all(ds.remove(q) for q in quads) and len(ds) == 0


@pytest.mark.parametrize("cls", [rdf.SerializeLoss, rdf.QuadIter, Store.__mro__[1]])
def test_classes_without_constructor(cls):
    with pytest.raises(TypeError):
        cls()
