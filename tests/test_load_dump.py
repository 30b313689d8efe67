"""Loading RDF documents into stores: sources, formats, prefixes, base, errors, atomicity."""

import pytest

from korvan_native import rdf

NamedNode, BlankNode, Literal, Quad = rdf.NamedNode, rdf.BlankNode, rdf.Literal, rdf.Quad
Store, MutableDataset, RdfFormat = rdf.Store, rdf.MutableDataset, rdf.RdfFormat

EX = "http://example.org/"
S, P, G = NamedNode(EX + "s"), NamedNode(EX + "p"), NamedNode(EX + "g")
DEFAULT_QUAD = Quad(S, P, Literal("v"))
GRAPH_QUAD = Quad(S, P, Literal("w"), G)

NT_DOC = '<http://example.org/s> <http://example.org/p> "v" .\n'
NQ_DOC = NT_DOC + '<http://example.org/s> <http://example.org/p> "w" <http://example.org/g> .\n'
TTL_DOC = '@prefix ex: <http://example.org/> .\nex:s ex:p "v" .\n'
TRIG_DOC = TTL_DOC + 'ex:g { ex:s ex:p "w" . }\n'
# (format, document, quads it holds); RdfFormat members are not hashable.
DOCUMENTS = [
    (RdfFormat.TURTLE, TTL_DOC, {DEFAULT_QUAD}),
    (RdfFormat.N_TRIPLES, NT_DOC, {DEFAULT_QUAD}),
    (RdfFormat.TRIG, TRIG_DOC, {DEFAULT_QUAD, GRAPH_QUAD}),
    (RdfFormat.N_QUADS, NQ_DOC, {DEFAULT_QUAD, GRAPH_QUAD}),
]


def sources(text, tmp_path):
    path = tmp_path / "doc"
    path.write_bytes(text.encode())
    return [((text.encode(),), {}), ((text,), {}), ((), {"path": str(path)})]


@pytest.mark.parametrize("fmt,doc,expected", DOCUMENTS)
@pytest.mark.parametrize("source", range(3))
@pytest.mark.parametrize("cls,method", [(Store, "load"), (Store, "bulk_load"),
                                        (MutableDataset, "load")])
def test_load_from_bytes_text_and_path(cls, method, fmt, doc, expected, source, tmp_path):
    args, kwargs = sources(doc, tmp_path)[source]
    store = cls()
    assert getattr(store, method)(*args, format=fmt, **kwargs) == (
        [("ex", EX)] if "@prefix" in doc else [])
    assert set(store) == expected


def test_prefixes_are_returned_sorted_by_prefix():
    doc = "@prefix ex: <http://example.org/> .\n@prefix a: <http://a.example/> .\nex:s ex:p a:o ."
    assert Store().load(doc, RdfFormat.TURTLE) == [("a", "http://a.example/"), ("ex", EX)]
    assert Store().load(NQ_DOC, RdfFormat.N_QUADS) == []


def test_base_resolves_relative_iris():
    doc = "<s> <p> <o> ."
    with pytest.raises(ValueError, match="iri-relative-no-base"):
        Store().load(doc, RdfFormat.TURTLE)
    store = Store()
    store.load(doc, RdfFormat.TURTLE, base=EX)
    assert list(store) == [Quad(S, P, NamedNode(EX + "o"))]


@pytest.mark.parametrize("cls,prefix", [(Store, "load error: "),
                                        (MutableDataset, "load parse error: ")])
def test_syntax_errors_name_line_and_column_and_change_nothing(cls, prefix):
    store = cls()
    store.add(DEFAULT_QUAD)
    with pytest.raises(ValueError) as caught:
        store.load('<urn:a> <urn:b> <urn:c> .\n<urn:a> <urn:b> "open .\n', RdfFormat.N_TRIPLES)
    message = str(caught.value)
    assert message.startswith(prefix + "error native-codec-")
    assert ":2:" in message
    assert list(store) == [DEFAULT_QUAD]


@pytest.mark.parametrize("args,kwargs,error,message", [
    ((b"x",), {}, ValueError, "load: format is required"),
    ((1,), {}, ValueError, "load: format is required"),
    ((), {"format": RdfFormat.TURTLE}, ValueError,
     "either `input` data or the `path` keyword must be given"),
    ((1, RdfFormat.TURTLE), {}, TypeError, "input must be bytes or str"),
    ((b"", "turtle"), {}, TypeError, "RdfFormat"),
    ((b"",), {"format": RdfFormat.TURTLE, "base": 1}, TypeError, "str"),
    ((b"",), {"format": RdfFormat.TURTLE, "path": 1}, TypeError, "str"),
])
def test_argument_refusals(args, kwargs, error, message):
    with pytest.raises(error, match=message):
        Store().load(*args, **kwargs)


def test_input_and_path_together_are_refused(tmp_path):
    path = tmp_path / "doc.nt"
    path.write_text(NT_DOC)
    store = Store()
    with pytest.raises(ValueError, match="not both"):
        store.load(b"", RdfFormat.N_TRIPLES, path=str(path))
    assert len(store) == 0


def test_missing_file(tmp_path):
    missing = str(tmp_path / "missing.nt")
    with pytest.raises(ValueError) as caught:
        Store().load(format=RdfFormat.N_TRIPLES, path=missing)
    assert str(caught.value).startswith(f"cannot read `{missing}`: ")


def test_paths_are_not_expanded(tmp_path, monkeypatch):
    monkeypatch.setenv("HOME", str(tmp_path))
    (tmp_path / "doc.nt").write_text(NT_DOC)
    with pytest.raises(ValueError, match="cannot read"):
        Store().load(format=RdfFormat.N_TRIPLES, path="~/doc.nt")


def test_each_load_gets_its_own_blank_node_scope():
    doc = '_:b <http://example.org/p> "v" .\n<http://example.org/s> <http://example.org/p> "v" .'
    store = Store()
    store.load(doc, RdfFormat.N_TRIPLES)
    store.load(doc, RdfFormat.N_TRIPLES)
    assert store.change_size() == (3, 0)
    blanks = [q for q in store if isinstance(q.subject, BlankNode)]
    assert len(blanks) == 2 and blanks[0] != blanks[1]
    # A blank node handed back to Python converts to the same node of the store.
    ds = MutableDataset()
    ds.load(doc, RdfFormat.N_TRIPLES)
    assert all(ds.contains(q) for q in list(ds))
