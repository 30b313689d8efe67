"""HexTuples through a Store: loading, dumping, round trips, and refusals that leave the
store exactly as it was."""

import json

import pytest

from korvan_native import rdf

NamedNode, BlankNode, Literal, Quad = rdf.NamedNode, rdf.BlankNode, rdf.Literal, rdf.Quad
Store, MutableDataset, RdfFormat = rdf.Store, rdf.MutableDataset, rdf.RdfFormat

EX = "http://example.org/"
XSD = "http://www.w3.org/2001/XMLSchema#"
LANG_STRING = "http://www.w3.org/1999/02/22-rdf-syntax-ns#langString"
S, P, O, G = (NamedNode(EX + n) for n in ("s", "p", "o", "g"))


def line(*fields):
    return json.dumps(list(fields)) + "\n"


def test_round_trip_of_every_kind_of_term():
    store = Store()
    b = BlankNode("b")
    quads = {
        Quad(S, P, O),
        Quad(S, P, b),
        Quad(b, P, Literal("hi", language="en-GB"), G),
        Quad(S, P, Literal("1.5", datatype=NamedNode(XSD + "decimal")), b),
        Quad(S, P, Literal('q"uote\\ \u0001\n\u00e9\U0001F600')),
        Quad(S, P, Literal("x", datatype=NamedNode(EX + "dt")), G),
    }
    for q in quads:
        store.add(q)
    data = store.dump(format=RdfFormat.HEXTUPLES)
    assert data.count(b"\n") == len(quads)
    for row in data.decode().splitlines():
        assert len(json.loads(row)) == 6
    back = Store()
    assert back.load(data, RdfFormat.HEXTUPLES) == []
    # The blank node comes back under the load's own scope, with another label: compare the
    # rows with every blank-node label replaced by one placeholder.
    assert len(set(back)) == len(quads)
    assert rows_with_one_blank(back.dump(format=RdfFormat.HEXTUPLES)) == rows_with_one_blank(data)


def rows_with_one_blank(data):
    rows = [json.loads(r) for r in data.decode().splitlines()]
    labels = {f for row in rows for f in row if f.startswith("_:")}
    assert len(labels) == 1
    return sorted([["_:B" if f in labels else f for f in row] for row in rows])


def test_fields_as_written():
    store = Store()
    store.add(Quad(S, P, Literal("hi", language="en")))
    store.add(Quad(S, P, Literal("d", language="ar", direction="rtl"), G))
    store.add(Quad(S, P, Literal("plain")))
    rows = sorted(json.loads(r) for r in store.dump(format=RdfFormat.HEXTUPLES).decode().splitlines())
    assert rows == sorted([
        [EX + "s", EX + "p", "hi", LANG_STRING, "en", ""],
        [EX + "s", EX + "p", "d", LANG_STRING, "ar", EX + "g"],  # the direction has no field
        [EX + "s", EX + "p", "plain", XSD + "string", "", ""],
    ])
    loss = store.dump_with_loss(format=RdfFormat.HEXTUPLES)
    assert loss.directional_literals_dropped == 1
    assert loss.named_graph_rows_dropped == 0


def test_loading_reads_the_datatype_field():
    doc = (line(EX + "s", EX + "p", EX + "o", "globalId", "", "")
           + "\r\n"
           + line("_:b1", EX + "p", "b1", "localId", "", EX + "g")
           + line(EX + "s", EX + "p", "v", "", "en", "")
           + line(EX + "s", EX + "p", "7", XSD + "integer", "", "").rstrip("\n"))
    store = Store()
    store.load(doc.encode(), RdfFormat.HEXTUPLES)
    quads = set(store)
    assert Quad(S, P, O) in quads
    assert Quad(S, P, Literal("v")) in quads  # the language field is read only for langString
    assert Quad(S, P, Literal("7", datatype=NamedNode(XSD + "integer"))) in quads
    (blank,) = [q for q in quads if isinstance(q.subject, BlankNode)]
    assert blank.subject == blank.object and blank.graph_name == G


def test_relative_iris_resolve_against_the_base():
    doc = line("s", "#p", "o", "globalId", "", "g") + line("s", "#p", "1", "dt", "", "")
    store = Store()
    store.load(doc, RdfFormat.HEXTUPLES, base=EX + "doc")
    assert set(store) == {
        Quad(S, NamedNode(EX + "doc#p"), O, G),
        Quad(S, NamedNode(EX + "doc#p"), Literal("1", datatype=NamedNode(EX + "dt"))),
    }


GOOD = line(EX + "s", EX + "p", "first", "", "", "")
BAD_DOCUMENTS = [
    # The failing line comes after good ones: nothing of the document may stay behind.
    (GOOD + line("s", EX + "p", "v", "", "", ""), "iri-relative-no-base"),
    (GOOD + line(EX + "s", EX + "p", "v", "", "", "g"), "iri-relative-no-base"),
    (GOOD + "\n" + line(EX + "s", EX + "p", "v", "", ""),
     "HexTuples: line 3: expected 6 fields, found 5"),
    (GOOD + '["a", 1, "b", "", "", ""]\n', "expected a string, found number"),
    (GOOD + line("_:a b", EX + "p", "v", "", "", ""), "invalid blank-node identifier a b"),
    (GOOD + line(EX + "s", EX + "p", "v", LANG_STRING, "e n", ""), "invalid language tag e n"),
    (GOOD + "[\n", "invalid JSON array: JSON byte 1"),
]


@pytest.mark.parametrize("doc,message", BAD_DOCUMENTS)
@pytest.mark.parametrize("cls,prefix", [(Store, "load error: "),
                                        (MutableDataset, "load parse error: ")])
def test_a_refused_document_leaves_the_store_as_it_was(cls, prefix, doc, message):
    store = cls()
    store.add(Quad(S, P, O))
    with pytest.raises(ValueError) as caught:
        store.load(doc, RdfFormat.HEXTUPLES)
    assert str(caught.value).startswith(prefix)
    assert message in str(caught.value)
    assert list(store) == [Quad(S, P, O)]


@pytest.mark.parametrize("fmt,doc", [
    (RdfFormat.N_TRIPLES, '<http://example.org/a> <http://example.org/b> "c" .\n<a> <b> <c> .\n'),
    (RdfFormat.N_QUADS, '<http://example.org/a> <http://example.org/b> "c" .\n<urn:x> <urn:p> .\n'),
    (RdfFormat.TURTLE, '<http://example.org/a> <http://example.org/b> "c" .\n<s> <p> <o> .\n'),
    (RdfFormat.TRIG, '<http://example.org/a> <http://example.org/b> "c" .\n{ <s> <p> <o> }\n'),
])
def test_other_syntaxes_are_all_or_nothing_too(fmt, doc):
    store = Store()
    store.add(Quad(S, P, O))
    with pytest.raises(ValueError):
        store.load(doc, fmt)
    assert list(store) == [Quad(S, P, O)]


def test_a_triple_term_cannot_be_dumped():
    store = Store()
    store.add(Quad(S, P, rdf.Triple(S, P, O)))
    with pytest.raises(ValueError, match="HexTuples: cannot serialize an RDF-1.2 triple term"):
        store.dump(format=RdfFormat.HEXTUPLES)
