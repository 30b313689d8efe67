"""Loading RDF documents into stores and dumping them back: sources, formats, prefixes, base,
graph selection, output objects, errors, atomicity."""

import io
import re

import pytest

from korvan_native import rdf

NamedNode, BlankNode, Literal, Quad = rdf.NamedNode, rdf.BlankNode, rdf.Literal, rdf.Quad
Triple, DefaultGraph = rdf.Triple, rdf.DefaultGraph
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


def test_a_refused_statement_leaves_the_store_exactly_as_it_was():
    # The document restores a removed base quad, repeats a held one, adds new ones (blank node,
    # triple term, named graph), then ends with a statement that is refused.
    store = Store()
    store.add(DEFAULT_QUAD)
    store.checkpoint()
    store.remove(DEFAULT_QUAD)
    store.add(GRAPH_QUAD)
    before, size = set(store), store.change_size()
    doc = ('@prefix ex: <http://example.org/> .\n'
           'ex:s ex:p "v" .\nex:g { ex:s ex:p "w" . }\n'
           '_:b ex:p <<( ex:s ex:p "x"@en )>> .\nex:g { ex:s ex:p ex:o }\n<rel> ex:p ex:o .\n')
    with pytest.raises(ValueError, match="iri-relative-no-base"):
        store.load(doc, RdfFormat.TRIG)
    assert set(store) == before and store.change_size() == size
    store.load(doc, RdfFormat.TRIG, base=EX)
    assert len(store) == 5 and store.change_size() == (4, 0)


def test_reifier_and_annotation_statements_are_loaded_after_the_quads():
    doc = ('@prefix ex: <http://example.org/> .\n'
           'ex:s ex:p "v" ~ ex:r {| ex:p "w" |} .\n')
    store = Store()
    store.load(doc, RdfFormat.TURTLE)
    reifies = NamedNode("http://www.w3.org/1999/02/22-rdf-syntax-ns#reifies")
    r = NamedNode(EX + "r")
    assert set(store) == {DEFAULT_QUAD, Quad(r, reifies, Triple(S, P, Literal("v"))),
                          Quad(r, P, Literal("w"))}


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


@pytest.mark.parametrize("cls", [Store, MutableDataset])
def test_a_path_holding_a_nul_is_refused_not_cut(cls, tmp_path):
    # Cut at the NUL, the path would name secret.nt and get past a caller's suffix check.
    (tmp_path / "secret.nt").write_text(NT_DOC)
    store = cls()
    with pytest.raises(ValueError, match="^embedded null byte$"):
        store.load(format=RdfFormat.N_TRIPLES, path=str(tmp_path / "secret.nt\x00.ttl"))
    assert len(store) == 0


OK_LINE = b"<urn:a> <urn:b> <urn:c> .\n"
DEEP = b"<urn:o>"
for _ in range(17):
    DEEP = b"<<( <urn:s> <urn:p> " + DEEP + b" )>>"
LANG_STRING = b"<http://www.w3.org/1999/02/22-rdf-syntax-ns#langString>"
HEX_OK = b'["urn:s","urn:p","urn:o","globalId","",""]\n'


@pytest.mark.parametrize("fmt,doc,code,at", [
    (RdfFormat.TURTLE, OK_LINE + b'"x" <urn:p> <urn:o> .\n', "rdf-ir-literal-subject", "2:1"),
    (RdfFormat.TRIG, OK_LINE + b'<urn:s> <urn:p> "x"^^' + LANG_STRING + b" .\n",
     "rdf-ir-literal-shape", "2:22"),
    (RdfFormat.TURTLE, OK_LINE + b"<urn:s> <urn:p> " + DEEP + b" .\n",
     "rdf-ir-triple-nesting-limit", "2:17"),
    (RdfFormat.N_QUADS, OK_LINE + b"<urn:s> <urn:p> " + DEEP + b" .\n",
     "rdf-ir-triple-nesting-limit", "2:17"),
    (RdfFormat.N_TRIPLES, OK_LINE + b'<urn:s> <urn:p> "\xff" .\n', "native-codec-utf8", "2:18"),
    (RdfFormat.HEXTUPLES, HEX_OK + b'["rel","urn:p","urn:o","globalId","",""]\n',
     "iri-relative-no-base", "2:2"),
    (RdfFormat.HEXTUPLES, HEX_OK + b'["urn:s","urn:p","_:","localId","",""]\n',
     "native-codec-parse", "2:18"),
])
def test_load_errors_found_after_reading_a_term_say_where_it_is(fmt, doc, code, at):
    with pytest.raises(ValueError) as caught:
        Store().load(doc, fmt)
    message = str(caught.value)
    assert message.startswith(f"load error: error {code}: ") and message.endswith(f" at <unknown>:{at}")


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


# A store with a default-graph quad, a named-graph quad, a triple term and a directional literal.
RICH_QUADS = {
    DEFAULT_QUAD,
    GRAPH_QUAD,
    Quad(S, P, Triple(S, P, Literal("x", language="en"))),
    Quad(S, P, Literal("a", language="en", direction="rtl")),
}
DUMP_FORMATS = [RdfFormat.TURTLE, RdfFormat.N_TRIPLES, RdfFormat.TRIG, RdfFormat.N_QUADS]


def rich(cls):
    store = cls()
    for quad in RICH_QUADS:
        store.add(quad)
    return store


def default_part(quads):
    return {q for q in quads if q.graph_name == DefaultGraph()}


@pytest.mark.parametrize("cls", [Store, MutableDataset])
@pytest.mark.parametrize("fmt", DUMP_FORMATS)
def test_dump_round_trips_to_bytes_and_to_a_file_object(cls, fmt):
    store = rich(cls)
    data = store.dump(format=fmt)
    assert isinstance(data, bytes)
    buffer = io.BytesIO()
    assert store.dump(buffer, fmt) is None
    assert buffer.getvalue() == data
    back = Store()
    back.load(data, fmt)
    expected = RICH_QUADS if fmt in (RdfFormat.TRIG, RdfFormat.N_QUADS) else default_part(RICH_QUADS)
    assert set(back) == expected


@pytest.mark.parametrize("cls", [Store, MutableDataset])
@pytest.mark.parametrize("graph,expected", [
    (G, {Quad(S, P, Literal("w"))}),
    (DefaultGraph(), default_part(RICH_QUADS)),
    (NamedNode(EX + "absent"), set()),
])
def test_dump_of_one_graph_writes_it_as_the_default_graph(cls, graph, expected):
    back = Store()
    back.load(rich(cls).dump(format=RdfFormat.N_QUADS, from_graph=graph), RdfFormat.N_QUADS)
    assert set(back) == expected


class ShortWriter:
    """Takes at most `limit` bytes per call and reports how many it took."""

    def __init__(self, limit, result=...):
        self.limit, self.result, self.data = limit, result, b""

    def write(self, chunk):
        taken = bytes(chunk[:self.limit])
        self.data += taken
        return len(taken) if self.result is ... else self.result


def test_a_short_writing_output_gets_the_whole_document():
    store = rich(Store)
    writer = ShortWriter(7)
    store.dump(writer, RdfFormat.N_QUADS)
    assert writer.data == store.dump(format=RdfFormat.N_QUADS)


@pytest.mark.parametrize("result,error,message", [
    (0, OSError, "output.write took 0 of the "),
    (-1, OSError, "output.write took -1 of the "),
    (10**30, OSError, f"output.write took {10**30} of the "),
    (10**6, OSError, "output.write took 1000000 of the "),
    (None, TypeError, "output.write must return the number of bytes it took, not 'NoneType'"),
])
def test_an_output_that_takes_a_wrong_count_raises(result, error, message):
    store = rich(Store)
    with pytest.raises(error) as caught:
        store.dump(ShortWriter(7, result), RdfFormat.N_QUADS)
    assert str(caught.value).startswith(message)
    store.add(Quad(S, P, Literal("after")))  # the borrow was released


def test_an_output_whose_write_raises_propagates_unchanged():
    class Failing:
        def write(self, chunk):
            raise KeyError("full")

    store = rich(Store)
    with pytest.raises(KeyError, match="full"):
        store.dump(Failing(), RdfFormat.N_QUADS)
    with pytest.raises(AttributeError):
        store.dump(object(), RdfFormat.N_QUADS)
    store.add(Quad(S, P, Literal("after")))


@pytest.mark.parametrize("kwargs,error,message", [
    ({}, ValueError, "dump: format is required"),
    ({"format": "turtle"}, TypeError, "RdfFormat"),
    ({"format": RdfFormat.N_QUADS, "from_graph": Literal("g")}, TypeError,
     "a graph name must be a NamedNode, BlankNode, or DefaultGraph"),
    ({"format": RdfFormat.N_QUADS, "base": 1}, TypeError, "str"),
    ({"format": RdfFormat.TURTLE, "jsonld_options": "{}"}, ValueError,
     "^dump error: .*jsonld-options-unused"),
    ({"format": RdfFormat.N_QUADS, "yaml_schema_url": "http://a.example/"}, ValueError,
     "configured JSON-LD serialization requires options_json or context"),
    ({"format": RdfFormat.N_QUADS, "base": "rel/"}, ValueError, "^dump error: "),
    ({"format": RdfFormat.RDF_XML, "base": "rel/"}, ValueError, "^dump error: "),
])
def test_dump_refusals(kwargs, error, message):
    with pytest.raises(error, match=message):
        rich(Store).dump(**kwargs)


def test_base_relativizes_turtle():
    data = rich(Store).dump(format=RdfFormat.TURTLE, base=EX)
    assert b"@base <http://example.org/>" in data and b"<s> <p>" in data
    back = Store()
    back.load(data, RdfFormat.TURTLE)
    assert set(back) == default_part(RICH_QUADS)


@pytest.mark.parametrize("fmt,named_dropped", [(RdfFormat.TURTLE, 1), (RdfFormat.N_QUADS, 0)])
def test_dump_with_loss_counts_what_the_format_drops(fmt, named_dropped):
    store = rich(MutableDataset)
    loss = store.dump_with_loss(fmt)
    assert loss.bytes == store.dump(format=fmt)
    assert (loss.statement_rows_dropped, loss.directional_literals_dropped,
            loss.named_graph_rows_dropped) == (0, 0, named_dropped)
    with pytest.raises(TypeError):
        store.dump_with_loss(None)
    with pytest.raises(TypeError):
        store.dump_with_loss()


ALL_FORMATS = [getattr(RdfFormat, name) for name in dir(RdfFormat) if name.isupper()]


@pytest.mark.parametrize("fmt", ALL_FORMATS, ids=str)
@pytest.mark.parametrize("named", [0, 1, 3])
def test_dump_with_loss_bytes_are_the_dump_for_every_format(fmt, named):
    # Short documents too: a one-line N-Triples dump once kept four stray bytes behind it.
    store = Store()
    store.add(Quad(NamedNode("urn:s"), NamedNode("urn:p"), NamedNode("urn:o")))
    for i in range(named):
        store.add(Quad(NamedNode("urn:s"), NamedNode("urn:p"), NamedNode("urn:o"),
                       NamedNode(f"urn:g{i}")))
    try:
        expected = store.dump(format=fmt)
    except ValueError as refused:
        with pytest.raises(ValueError, match=re.escape(str(refused))):
            store.dump_with_loss(fmt)
        return
    loss = store.dump_with_loss(fmt)
    assert loss.bytes == expected
    single_graph = fmt in (RdfFormat.TURTLE, RdfFormat.N_TRIPLES, RdfFormat.RDF_XML)
    assert loss.named_graph_rows_dropped == (named if single_graph else 0)
