"""RDF/XML and TriX through the Python surface: Store.load and dump, the loss counts, the
conversion functions rdf.parse, rdf.from_rdf_xml, rdf.to_rdf_xml and rdf.canonicalize_turtle,
and refusals that change nothing."""

import pytest

from korvan_native import rdf

NamedNode, BlankNode, Literal, Quad = rdf.NamedNode, rdf.BlankNode, rdf.Literal, rdf.Quad
Store, RdfFormat = rdf.Store, rdf.RdfFormat

EX = "http://example.org/"
RDF = "http://www.w3.org/1999/02/22-rdf-syntax-ns#"
S, P, Q, O, G = (NamedNode(EX + n) for n in ("s", "p", "q", "o", "g"))

DOC = f"""<?xml version="1.0"?>
<rdf:RDF xmlns:rdf="{RDF}" xmlns:ex="{EX}" xml:base="{EX}">
  <ex:Thing rdf:about="s" ex:name="thing">
    <ex:p rdf:resource="o"/>
    <rdf:li>first</rdf:li>
    <rdf:li>second</rdf:li>
  </ex:Thing>
</rdf:RDF>
"""


def test_load_returns_the_prefixes_and_dump_round_trips():
    store = Store()
    assert store.load(DOC.encode(), RdfFormat.RDF_XML) == [("ex", EX), ("rdf", RDF)]
    assert Quad(S, NamedNode(RDF + "_2"), Literal("second")) in set(store)
    assert len(list(store)) == 5
    back = Store()
    back.load(store.dump(format=RdfFormat.RDF_XML), RdfFormat.RDF_XML)
    assert set(back) == set(store)


def test_trix_keeps_named_graphs_and_counts_what_each_syntax_drops():
    store = Store()
    store.add(Quad(S, P, O))
    store.add(Quad(S, P, Literal("r", language="ar", direction="rtl"), G))
    trix = store.dump(format=RdfFormat.TRIX)
    assert trix.index(b"<graph>\n    <triple>") < trix.index(b"<uri>" + G.value.encode())
    back = Store()
    back.load(trix, RdfFormat.TRIX)
    assert Quad(S, P, Literal("r", language="ar"), G) in set(back)
    loss = store.dump_with_loss(format=RdfFormat.TRIX)
    assert (loss.directional_literals_dropped, loss.named_graph_rows_dropped) == (1, 0)
    loss = store.dump_with_loss(format=RdfFormat.RDF_XML)
    assert (loss.directional_literals_dropped, loss.named_graph_rows_dropped) == (0, 1)


def test_a_refused_document_leaves_the_store_as_it_was():
    store = Store()
    store.add(Quad(S, P, O))
    big = "x" * 600000
    refused = f"<!DOCTYPE r [<!ENTITY e '{big}'>]><r>&e;&e;</r>".encode()
    with pytest.raises(ValueError, match="entity expansion exceeds the limit of 1048576 bytes"):
        store.load(refused, RdfFormat.RDF_XML)
    with pytest.raises(ValueError, match="never fetched"):
        store.load(b"<!DOCTYPE r SYSTEM 'http://example.org/r.dtd'><r/>", RdfFormat.RDF_XML)
    with pytest.raises(ValueError, match="document root is not a <TriX> element"):
        store.load(b"<graph/>", RdfFormat.TRIX)
    assert list(store) == [Quad(S, P, O)]


def test_from_rdf_xml_writes_absolute_nquads_and_names_the_failing_step():
    out = rdf.from_rdf_xml(DOC, base="http://other/")
    assert f"<{EX}s> <{EX}p> <{EX}o> .\n".encode() in out
    with pytest.raises(ValueError) as refused:
        rdf.from_rdf_xml("<!DOCTYPE r [<!ENTITY e '" + "x" * 600000 + "'>]><r>&e;&e;</r>")
    assert str(refused.value) == (
        "rdf/xml parse error: error native-codec-parse: RDF/XML: entity expansion exceeds the "
        "limit of 1048576 bytes at byte 600035")
    with pytest.raises(ValueError, match="^rdf/xml parse error: error iri-relative-no-base"):
        rdf.from_rdf_xml(f'<rdf:RDF xmlns:rdf="{RDF}"><rdf:Description rdf:about="x"/></rdf:RDF>')
    with pytest.raises(TypeError):
        rdf.from_rdf_xml(DOC.encode())


def test_to_rdf_xml_keeps_reifier_bindings_and_declares_the_base():
    turtle = f"<{EX}s> <{EX}p> <{EX}o> ~ <{EX}r> .".encode()
    text = rdf.to_rdf_xml(turtle, format=RdfFormat.TURTLE, base=EX)
    assert f'xml:base="{EX}"' in text
    assert '<rdf:reifies rdf:parseType="Triple">' in text
    assert set(rdf.parse(text, RdfFormat.RDF_XML)) == set(rdf.parse(turtle, RdfFormat.TURTLE))
    with pytest.raises(ValueError, match="^parse error: "):
        rdf.to_rdf_xml(b"<s> <p> <o> .", format=RdfFormat.TURTLE)
    with pytest.raises(ValueError, match="^rdf/xml serialization error: .*has no XML NCName suffix"):
        rdf.to_rdf_xml(f"<{EX}s> <{EX}p/> <{EX}o> .".encode(), format=RdfFormat.TURTLE)
    with pytest.raises(TypeError):
        rdf.to_rdf_xml("text", format=RdfFormat.TURTLE)


def test_parse_keeps_labels_and_takes_bytes_or_text():
    quads = rdf.parse(b"_:b1 <http://e/p> _:b2 .", RdfFormat.N_TRIPLES)
    assert quads == [Quad(BlankNode("b1"), NamedNode("http://e/p"), BlankNode("b2"))]
    assert rdf.parse("_:b1 <http://e/p> _:b2 .", RdfFormat.N_TRIPLES) == quads
    assert rdf.parse(b"", RdfFormat.N_QUADS) == []
    with pytest.raises(TypeError, match="input must be bytes or str"):
        rdf.parse(None, RdfFormat.TURTLE)
    with pytest.raises(ValueError, match="^parse error: .*iri-relative-no-base"):
        rdf.parse(b"<s> <http://e/p> 1 .", RdfFormat.TURTLE)
    assert rdf.parse(b"<s> <http://e/p> 1 .", RdfFormat.TURTLE, base="http://e/")


def test_canonicalize_turtle_depends_on_the_graph_alone():
    one = b"@prefix a: <http://e/> . a:s a:p [ a:q 1 ] ; a a:T ."
    two = b"<http://e/s> a <http://e/T> . _:x <http://e/q> 1 . <http://e/s> <http://e/p> _:x ."
    prefixes = [("ex", "http://e/"), ("unused", "http://u/")]
    out = rdf.canonicalize_turtle(one, prefixes)
    assert out == rdf.canonicalize_turtle(two, extra_prefixes=prefixes)
    assert out.startswith(b"@prefix ex: <http://e/> .\n\nex:s\n    a ex:T ;\n")
    assert rdf.canonicalize_turtle(out, prefixes) == out
    assert rdf.canonicalize_turtle(b"") == b""
    with pytest.raises(TypeError):
        rdf.canonicalize_turtle("text")
    with pytest.raises(TypeError):
        rdf.canonicalize_turtle(b"", [("a", "b", "c")])
    with pytest.raises(ValueError, match="^Turtle parse error: "):
        rdf.canonicalize_turtle(b"<s> <p>")
