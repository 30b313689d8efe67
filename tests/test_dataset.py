"""Dataset: ingress checks, duplicates, iteration and RDFC-1.0 canonicalization in place."""

import inspect

import pytest

from korvan_native import rdf

NamedNode, BlankNode, Literal, Triple, Quad = (
    rdf.NamedNode, rdf.BlankNode, rdf.Literal, rdf.Triple, rdf.Quad)
Dataset, Algorithm = rdf.Dataset, rdf.CanonicalizationAlgorithm

S, P, O, G = (NamedNode(f"urn:x:{n}") for n in "spog")
Q1 = Quad(S, P, O)
Q2 = Quad(S, P, Literal("v"), G)


def lines(ds):
    return [str(q) for q in ds]


def test_signatures_and_registration():
    assert rdf.Dataset.__module__ == "builtins"
    assert str(inspect.signature(Dataset)) == "(quads=None)"
    assert str(inspect.signature(Dataset.add)) == "(self, /, quad)"
    assert str(inspect.signature(Dataset.canonicalize)) == "(self, /, algorithm)"


@pytest.mark.parametrize("make", [
    lambda: Dataset(), lambda: Dataset(None), lambda: Dataset([]), lambda: Dataset(quads=()),
])
def test_empty_datasets(make):
    ds = make()
    assert len(ds) == 0 and list(ds) == []


def test_duplicates_are_kept_once_in_insertion_order():
    ds = Dataset(q for q in [Q2, Q1, Q2])
    assert list(ds) == [Q2, Q1]
    assert ds.add(Q1) is None and len(ds) == 2
    ds.add(Quad(O, P, S))
    assert list(ds) == [Q2, Q1, Quad(O, P, S)]


def test_many_quads_build_and_dedupe():
    quads = [Quad(NamedNode(f"urn:x:s{i % 5000}"), P, Literal(str(i % 5000))) for i in range(20000)]
    assert len(Dataset(quads)) == 5000


XSD_STRING = NamedNode("http://www.w3.org/2001/XMLSchema#string")
B = BlankNode("x")


@pytest.mark.parametrize("one, other", [
    (Literal("v"), Literal("v", datatype=XSD_STRING)),
    (Literal("v", language="EN"), Literal("v", language="en")),
    (Literal("v", language="en-US", direction="rtl"), Literal("v", language="EN-us", direction="rtl")),
])
def test_equal_terms_make_one_quad_and_one_canonical_form(one, other):
    # A dataset is a set of RDF terms: term-equal quads are one quad, however they are spelled.
    ds = Dataset([Quad(B, P, one), Quad(B, P, other)])
    assert list(ds) == [Quad(B, P, one)] and str(next(iter(ds)).object) == str(one)
    ds.canonicalize(Algorithm.RDFC_1_0)
    texts = []
    for literal in (one, other):
        alone = Dataset([Quad(B, P, literal)])
        alone.canonicalize(Algorithm.RDFC_1_0)
        texts.append(lines(alone))
    assert lines(ds) == texts[0] == texts[1] and len(texts[0]) == 1
    assert "XMLSchema#string" not in texts[0][0] and "EN" not in texts[0][0]


@pytest.mark.parametrize("items, error, message", [
    ([Q1, Triple(S, P, O)], TypeError, "Dataset accepts an iterable of Quad"),
    ([Q1, "x"], TypeError, "Dataset accepts an iterable of Quad"),
    (42, TypeError, "'int' object is not iterable"),
    ([Quad(NamedNode("rel"), P, O)], ValueError, "iri-relative-no-base: "),
])
def test_constructor_refusals(items, error, message):
    with pytest.raises(error) as raised:
        Dataset(items)
    assert str(raised.value).startswith(message)


def test_an_error_raised_while_iterating_propagates():
    def items():
        yield Q1
        raise KeyError("boom")
    with pytest.raises(KeyError, match="boom"):
        Dataset(items())


@pytest.mark.parametrize("quad", [
    Quad(NamedNode("rel"), P, O),
    Quad(S, NamedNode("p"), O),
    Quad(S, P, Literal("1", datatype=NamedNode("integer"))),
    Quad(S, P, Triple(S, P, Triple(S, P, NamedNode("deep")))),
    Quad(S, P, O, NamedNode("g")),
])
def test_add_refuses_relative_iris_anywhere_and_leaves_the_dataset_unchanged(quad):
    ds = Dataset([Q1])
    with pytest.raises(ValueError) as raised:
        ds.add(quad)
    assert str(raised.value).startswith("iri-relative-no-base: ")
    assert list(ds) == [Q1]
    ds.add(Q2)
    assert len(ds) == 2


def test_add_refuses_a_non_quad_with_the_argument_named():
    ds = Dataset()
    with pytest.raises(TypeError) as raised:
        ds.add(Triple(S, P, O))
    assert str(raised.value) == "'Triple' object cannot be converted to 'Quad'"
    assert raised.value.__notes__ == ["while processing 'quad'"]


def test_canonicalize_relabels_sorts_and_agrees_up_to_renaming():
    def build(a, b):
        return Dataset([
            Quad(BlankNode(a), P, BlankNode(b)),
            Quad(BlankNode(b), P, Literal("x")),
            Quad(S, P, Triple(BlankNode(a), P, O), BlankNode(b)),
        ])
    one, two = build("a", "b"), build("zz", "y1")
    one.canonicalize(Algorithm.RDFC_1_0)
    two.canonicalize(Algorithm.UNSTABLE)
    assert lines(one) == lines(two) == [
        "<urn:x:s> <urn:x:p> <<( _:c14n1 <urn:x:p> <urn:x:o> )>> _:c14n0",
        "_:c14n0 <urn:x:p> \"x\"",
        "_:c14n1 <urn:x:p> _:c14n0",
    ]
    before = lines(one)
    one.canonicalize(Algorithm.RDFC_1_0)
    assert lines(one) == before


def test_canonical_order_is_bytewise_with_the_default_graph_first():
    ds = Dataset([Quad(S, P, O, G), Quad(BlankNode("b"), P, S), Quad(S, P, Literal("v")),
                  Quad(S, P, O)])
    ds.canonicalize(Algorithm.RDFC_1_0)
    assert lines(ds) == ["<urn:x:s> <urn:x:p> \"v\"", "<urn:x:s> <urn:x:p> <urn:x:o>",
                         "<urn:x:s> <urn:x:p> <urn:x:o> <urn:x:g>", "_:c14n0 <urn:x:p> <urn:x:s>"]


def test_a_dataset_without_blank_nodes_is_only_sorted():
    ds = Dataset([Q1, Quad(O, P, S)])
    ds.canonicalize(Algorithm.RDFC_1_0)
    assert list(ds) == [Quad(O, P, S), Q1]


def test_escaped_and_unusual_labels_are_relabelled():
    # A label in the scope-escaped form, one that only looks like it, and one outside the
    # N-Triples label grammar each name their own node.
    ds = Dataset([Quad(BlankNode("korvanesc3_b"), P, Literal("1")),
                  Quad(BlankNode("korvanescX"), P, Literal("2")),
                  Quad(BlankNode("a b"), P, Literal("3"))])
    ds.canonicalize(Algorithm.RDFC_1_0)
    labels = sorted(q.subject.value for q in ds)
    assert labels == ["c14n0", "c14n1", "c14n2"]


def test_an_iterator_taken_before_canonicalize_keeps_the_old_labels():
    ds = Dataset([Quad(BlankNode("a"), P, O)])
    iterator = iter(ds)
    ds.canonicalize(Algorithm.RDFC_1_0)
    assert next(iterator) == Quad(BlankNode("a"), P, O)
    assert list(ds) == [Quad(BlankNode("c14n0"), P, O)]


def test_canonicalize_refuses_a_string_algorithm():
    ds = Dataset([Q1])
    with pytest.raises(TypeError) as raised:
        ds.canonicalize("RDFC_1_0")
    assert str(raised.value) == "'str' object cannot be converted to 'CanonicalizationAlgorithm'"
    assert raised.value.__notes__ == ["while processing 'algorithm'"]


def test_reserved_iri_refusal_leaves_the_dataset_unchanged():
    quads = [Quad(BlankNode("a"), NamedNode("urn:korvan:rdfc:p"), O), Quad(BlankNode("b"), P, O)]
    ds = Dataset(quads)
    with pytest.raises(ValueError) as raised:
        ds.canonicalize(Algorithm.RDFC_1_0)
    assert str(raised.value) == (
        "the dataset carries the reserved IRI <urn:korvan:rdfc:p> in the predicate position; "
        "<urn:korvan:rdfc:\u2026> is reserved by canonicalization profile korvan-rdfc12 v2 for "
        "the RDF 1.2 overlay and cannot appear in an input dataset")
    assert list(ds) == quads


def test_budget_refusal_leaves_the_dataset_unchanged():
    # A complete graph of ten blank nodes: every permutation looks alike.
    names = [BlankNode(f"n{i}") for i in range(10)]
    quads = [Quad(a, P, b) for a in names for b in names if a != b]
    ds = Dataset(quads)
    with pytest.raises(ValueError) as raised:
        ds.canonicalize(Algorithm.RDFC_1_0)
    assert str(raised.value) == (
        "RDFC-1.0 canonicalization exceeded its call budget (1000000) on a pathologically "
        "symmetric blank graph (10 blanks); the input is adversarial and cannot be "
        "canonicalized deterministically within bounds")
    assert list(ds) == quads


def test_composite_literals_naming_blank_nodes_are_refused_not_left_dangling():
    cdt_list = NamedNode("http://w3id.org/awslabs/neptune/SPARQL-CDTs/List")
    quads = [Quad(BlankNode("a"), P, Literal("[_:a]", datatype=cdt_list))]
    ds = Dataset(quads)
    with pytest.raises(ValueError) as raised:
        ds.canonicalize(Algorithm.RDFC_1_0)
    assert str(raised.value) == (
        "dataset read failed: unsupported: a cdt:List literal names blank nodes inside its "
        "lexical form, and canonicalization cannot yet relabel them")
    assert list(ds) == quads
    plain = Dataset([Quad(BlankNode("a"), P, Literal('["_:a"]', datatype=cdt_list))])
    plain.canonicalize(Algorithm.RDFC_1_0)
    assert [q.subject.value for q in plain] == ["c14n0"]


def test_triple_terms_nested_beyond_the_dataset_limit_are_refused_not_a_crash():
    term = O
    for _ in range(20):
        term = Triple(BlankNode("a"), P, term)
    ds = Dataset([Quad(S, P, term)])
    with pytest.raises(ValueError, match="^dataset read failed: "):
        ds.canonicalize(Algorithm.RDFC_1_0)
    assert len(ds) == 1
