"""Term classes of korvan_native.rdf: construction, text forms, equality and hashing."""

import inspect
import threading

import pytest

from korvan_native import rdf

NamedNode, BlankNode, Variable, DefaultGraph = (
    rdf.NamedNode, rdf.BlankNode, rdf.Variable, rdf.DefaultGraph)
Literal, Triple, Quad = rdf.Literal, rdf.Triple, rdf.Quad

XSD = "http://www.w3.org/2001/XMLSchema#"
RDF = "http://www.w3.org/1999/02/22-rdf-syntax-ns#"
S, P, O = NamedNode("urn:x:a"), NamedNode("urn:x:p"), NamedNode("urn:x:o")


@pytest.mark.parametrize("cls", [NamedNode, BlankNode, Variable])
def test_text_terms_hash_with_the_fixed_key_text_hash(cls):
    # The fixed-key hasher's reference value for the text "abc".
    assert hash(cls("abc")) == 0x3da956cda5ac3bc3


@pytest.mark.parametrize("make,text,representation", [
    (lambda: NamedNode("not an iri"), "<not an iri>", "<NamedNode value=not an iri>"),
    (lambda: BlankNode("b0"), "_:b0", "<BlankNode value=b0>"),
    (lambda: Variable("x?"), "?x?", None),
    (lambda: DefaultGraph(), "DEFAULT", None),
    (lambda: Literal("a"), '"a"', '<Literal "a">'),
    (lambda: Literal("a", language="EN"), '"a"@EN', '<Literal "a"@EN>'),
    (lambda: Literal("a", language="en", direction="rtl"), '"a"@en--rtl', None),
    (lambda: Literal("1", datatype=NamedNode(XSD + "integer")),
     '"1"^^<' + XSD + 'integer>', None),
    (lambda: Literal('q"\\\t\u001b'), '"q\\"\\\\\\t\\u001B"', None),
    (lambda: Literal("abc", datatype=NamedNode(XSD + "integer")), '"abc"^^<' + XSD + 'integer>',
     None),
    (lambda: Triple(S, P, Literal("x", language="en")),
     '<<( <urn:x:a> <urn:x:p> "x"@en )>>', '<Triple <<( <urn:x:a> <urn:x:p> "x"@en )>>>'),
    (lambda: Triple(BlankNode("b"), P, Triple(S, P, O)),
     "<<( _:b <urn:x:p> <<( <urn:x:a> <urn:x:p> <urn:x:o> )>> )>>", None),
    (lambda: Triple(S, NamedNode("urn:x:p q"), O), "<<( <urn:x:a> <urn:x:p\\u0020q> <urn:x:o> )>>",
     None),
    (lambda: Quad(S, P, O), "<urn:x:a> <urn:x:p> <urn:x:o>", "<Quad <urn:x:a> <urn:x:p> <urn:x:o>>"),
    (lambda: Quad(S, P, O, NamedNode("urn:x:g")), "<urn:x:a> <urn:x:p> <urn:x:o> <urn:x:g>", None),
    (lambda: Quad(S, NamedNode("urn:x:p q"), NamedNode("urn:x:o p")),
     "<urn:x:a> <urn:x:p q> <urn:x:o\\u0020p>", None),
])
def test_text_forms(make, text, representation):
    term = make()
    assert str(term) == text
    if representation is not None:
        assert repr(term) == representation


@pytest.mark.parametrize("call,message", [
    (lambda: NamedNode(""), "invalid IRI: an IRI must not be empty"),
    (lambda: BlankNode(""), "invalid blank node: a blank-node label must not be empty"),
    (lambda: Variable(""), "invalid variable ``: a variable name must not be empty"),
    (lambda: Variable("?x"), "invalid variable `?x`: pass the bare name without a ?/$ sigil"),
    (lambda: Variable("$x"), "invalid variable `$x`: pass the bare name without a ?/$ sigil"),
    (lambda: Literal("x", direction="LTR"),
     'invalid base direction `LTR`: expected "ltr" or "rtl"'),
    (lambda: Literal("x", direction="ltr"),
     "a base direction requires a language tag (RDF 1.2 dirLangString)"),
    (lambda: Literal("x", language="en", datatype=NamedNode(XSD + "string")),
     "a language-tagged literal cannot also carry an explicit datatype"),
    (lambda: Literal("x", language=""), "invalid language tag: a language tag must not be empty"),
    (lambda: Literal("x", language="en--US"), "language tag has a zero-length subtag"),
    (lambda: Literal("x", language="a b"),
     "first subtag of the `LANGTAG` terminal is not one or more ASCII letters"),
    (lambda: Literal("x", datatype=NamedNode(RDF + "langString")),
     "a language-string datatype requires a language tag"),
])
def test_constructor_refusals(call, message):
    with pytest.raises(ValueError) as raised:
        call()
    assert str(raised.value) == message


SUBJECT_REFUSAL = ("a subject must be a NamedNode or BlankNode "
                   "(RDF 1.2 triple terms are object-position only)")
PREDICATE_REFUSAL = "a predicate must be a NamedNode"
OBJECT_REFUSAL = "expected an RDF term (NamedNode, BlankNode, Literal, or Triple)"
GRAPH_REFUSAL = "a graph name must be a NamedNode, BlankNode, or DefaultGraph"


@pytest.mark.parametrize("call,message,param", [
    (lambda: Triple(Triple(S, P, O), P, O), SUBJECT_REFUSAL, "subject"),
    (lambda: Triple(Literal("x"), P, O), SUBJECT_REFUSAL, "subject"),
    (lambda: Triple(S, Literal("x"), O), PREDICATE_REFUSAL, "predicate"),
    (lambda: Triple(S, BlankNode("p"), O), PREDICATE_REFUSAL, "predicate"),
    (lambda: Triple(S, P, "urn:x:o"), OBJECT_REFUSAL, "object"),
    (lambda: Triple(S, P, DefaultGraph()), OBJECT_REFUSAL, "object"),
    (lambda: Quad("urn:x:a", P, O), SUBJECT_REFUSAL, "subject"),
    (lambda: Quad(S, P, O, Literal("g")), GRAPH_REFUSAL, "graph_name"),
    (lambda: Quad(S, P, O, Triple(S, P, O)), GRAPH_REFUSAL, "graph_name"),
    (lambda: Literal("x", datatype="urn:x:d"), None, "datatype"),
    (lambda: Literal("x", language=1), None, "language"),
    (lambda: Literal("x", direction=None, language=b"en"), None, "language"),
])
def test_wrong_classes_are_type_errors_naming_the_position(call, message, param):
    with pytest.raises(TypeError) as raised:
        call()
    if message is not None:
        assert str(raised.value) == message
    assert raised.value.__notes__ == [f"while processing '{param}'"]


def test_literal_parts_and_effective_datatype():
    plain = Literal("a")
    assert plain.datatype == NamedNode(XSD + "string")
    assert plain.language is None and plain.direction is None and plain.value == "a"
    assert Literal("a", language="en").datatype == NamedNode(RDF + "langString")
    directional = Literal("a", language="en", direction="rtl")
    assert directional.datatype == NamedNode(RDF + "dirLangString")
    assert directional.direction == "rtl"
    assert Literal("a", datatype=None, language=None, direction=None) == plain


@pytest.mark.parametrize("left,right,equal", [
    (Literal("a"), Literal("a", datatype=NamedNode(XSD + "string")), True),
    (Literal("a", language="EN"), Literal("a", language="en"), True),
    (Literal("a", language="en"), Literal("a", language="en", direction="ltr"), False),
    (Literal("a", language="en", direction="ltr"), Literal("a", language="en", direction="rtl"),
     False),
    (Literal("a"), Literal("a", datatype=NamedNode(XSD + "integer")), False),
    (Literal("a"), Literal("b"), False),
    (Triple(S, P, Literal("a", language="EN")), Triple(S, P, Literal("a", language="en")), True),
    (Triple(S, P, O), Triple(S, P, Triple(S, P, O)), False),
    (Triple(BlankNode("x"), P, O), Triple(NamedNode("x"), P, O), False),
    (Quad(S, P, O), Quad(S, P, O, DefaultGraph()), True),
    (Quad(S, P, O, None), Quad(S, P, O, DefaultGraph()), True),
    (Quad(S, P, O), Quad(S, P, O, NamedNode("urn:x:g")), False),
    (Quad(S, P, O, BlankNode("g")), Quad(S, P, O, NamedNode("g")), False),
])
def test_structured_term_equality_and_hash(left, right, equal):
    assert (left == right) is equal
    assert (left != right) is not equal
    if equal:
        assert hash(left) == hash(right)


def field(text):
    return f"{len(text.encode())}:{text}"


def literal_key(lexical, datatype, language="", direction=""):
    return field(lexical) + field(datatype) + field(language) + field(direction)


@pytest.mark.parametrize("term,key", [
    (Literal("chat", language="FR"), literal_key("chat", RDF + "langString", "fr")),
    (Literal("é", language="en", direction="ltr"),
     literal_key("é", RDF + "dirLangString", "en", "ltr")),
    (Triple(S, P, Literal("x")),
     field("<urn:x:a>") + field("urn:x:p") + field("L\x01" + literal_key("x", XSD + "string"))),
    (Triple(BlankNode("b"), P, Triple(S, P, NamedNode("urn:x:o o"))),
     field("_:b") + field("urn:x:p")
     + field("T\x01" + field("<urn:x:a>") + field("urn:x:p") + field("<urn:x:o\\u0020o>"))),
    (Quad(S, P, O), field("<urn:x:a>") + field("urn:x:p") + field("<urn:x:o>") + field("")),
    (Quad(S, P, O, BlankNode("g")),
     field("<urn:x:a>") + field("urn:x:p") + field("<urn:x:o>") + field("_:g")),
])
def test_structured_terms_hash_their_equality_key(term, key):
    # A NamedNode hashes the fixed-key text hash of its value, so it serves as the reference.
    assert hash(term) == hash(NamedNode(key))


def test_literal_keeps_what_was_given():
    upper = Literal("a", language="EN")
    assert upper.language == "EN" and str(upper) == '"a"@EN'
    assert hash(upper) == hash(Literal("a", language="en"))


def test_record_getters_copy_and_convert():
    inner = Triple(S, P, O)
    outer = Triple(BlankNode("b"), P, inner)
    assert outer.object == inner and outer.object is not outer.object
    assert outer.subject == BlankNode("b") and outer.predicate == P
    quad = Quad(S, P, Literal("x"))
    assert quad.subject is not quad.subject and quad.subject == quad.subject
    assert quad.graph_name == DefaultGraph()
    assert Quad(S, P, O, BlankNode("g")).graph_name == BlankNode("g")
    assert isinstance(quad.object, Literal)


def test_equality_is_per_class_and_the_only_comparison():
    assert NamedNode("x") == NamedNode("x")
    assert NamedNode("x") != NamedNode("y")
    assert NamedNode("x") != BlankNode("x")
    assert BlankNode("x") != Variable("x")
    assert NamedNode("a") != "a"
    assert hash(NamedNode("x")) == hash(BlankNode("x")) == hash(Variable("x"))
    assert DefaultGraph() == DefaultGraph() and hash(DefaultGraph()) == 0
    with pytest.raises(TypeError):
        NamedNode("a") < NamedNode("b")  # noqa: B015


@pytest.mark.parametrize("cls,names", [
    (Literal, ["value", "language", "direction", "datatype"]),
    (Triple, ["subject", "predicate", "object"]),
    (Quad, ["subject", "predicate", "object", "graph_name"]),
])
def test_attributes_in_order(cls, names):
    assert [n for n in vars(cls) if isinstance(vars(cls)[n], type(NamedNode.value))] == names


def test_getters_build_new_objects_and_cannot_be_set():
    node = NamedNode("urn:x")
    assert node.value == "urn:x"
    assert NamedNode.value.__doc__ == "The IRI string (no angle brackets)."
    assert BlankNode.value.__doc__ == "The blank-node id (no `_:` prefix)."
    with pytest.raises(AttributeError):
        node.value = "urn:y"
    assert not hasattr(DefaultGraph(), "value")


@pytest.mark.parametrize("cls,signature", [
    (NamedNode, "(value)"), (BlankNode, "(value)"), (Variable, "(value)"),
    (DefaultGraph, "()"),
    (Literal, "(value, *, datatype=None, language=None, direction=None)"),
    (Triple, "(subject, predicate, object)"),
    (Quad, "(subject, predicate, object, graph_name=None)"),
])
def test_constructors_carry_their_text_signature(cls, signature):
    assert str(inspect.signature(cls)) == signature
    assert cls.__module__ == "builtins"
    assert cls.__qualname__ == cls.__name__


@pytest.mark.parametrize("cls", [NamedNode, Literal, Triple, Quad])
def test_classes_are_final(cls):
    with pytest.raises(TypeError):
        type("Sub", (cls,), {})


DEPTH = 10000


def test_deep_triples_work_on_a_small_thread_stack():
    # Every operation on nested triple terms runs on explicit stacks, so a deep nesting needs no
    # more native stack than a flat one. Each level shares the term below it rather than copying
    # it, so building the nesting level by level takes time linear in its depth.
    outcome = {}

    def work():
        term = Triple(S, P, O)
        for _ in range(DEPTH):
            term = Triple(S, P, term)
        text = str(term)
        outcome["text"] = text.count("<<( ") == DEPTH + 1 and text.endswith(" )>>" * (DEPTH + 1))
        same = Triple(S, P, term.object)
        outcome["equal"] = term == same and hash(term) == hash(same)
        outcome["quad"] = hash(Quad(S, P, term)) == hash(Quad(S, P, same, DefaultGraph()))
        del term, same
        outcome["done"] = True

    previous = threading.stack_size(512 * 1024)
    try:
        thread = threading.Thread(target=work)
        thread.start()
        thread.join()
    finally:
        threading.stack_size(previous)
    assert outcome == {"text": True, "equal": True, "quad": True, "done": True}
