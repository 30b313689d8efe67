"""Term classes of korvan_native.rdf: construction, text forms, equality and hashing."""

import inspect

import pytest

from korvan_native import rdf

NamedNode, BlankNode, Variable, DefaultGraph = (
    rdf.NamedNode, rdf.BlankNode, rdf.Variable, rdf.DefaultGraph)


@pytest.mark.parametrize("cls", [NamedNode, BlankNode, Variable])
def test_text_terms_hash_with_the_fixed_key_text_hash(cls):
    # The fixed-key hasher's reference value for the text "abc".
    assert hash(cls("abc")) == 0x3da956cda5ac3bc3


@pytest.mark.parametrize("make,text,representation", [
    (lambda: NamedNode("not an iri"), "<not an iri>", "<NamedNode value=not an iri>"),
    (lambda: BlankNode("b0"), "_:b0", "<BlankNode value=b0>"),
    (lambda: Variable("x?"), "?x?", None),
    (lambda: DefaultGraph(), "DEFAULT", None),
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
])
def test_constructor_refusals(call, message):
    with pytest.raises(ValueError) as raised:
        call()
    assert str(raised.value) == message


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
])
def test_constructors_carry_their_text_signature(cls, signature):
    assert str(inspect.signature(cls)) == signature
    assert cls.__module__ == "builtins"
    assert cls.__qualname__ == cls.__name__


def test_classes_are_final():
    with pytest.raises(TypeError):
        type("Sub", (NamedNode,), {})
