"""The calling frame: argument extraction in the interpreter's wording and conversion notes."""

import pytest

from korvan_native import rdf


@pytest.mark.parametrize("call,message", [
    (lambda: rdf.NamedNode(), "NamedNode() missing 1 required positional argument: 'value'"),
    (lambda: rdf.NamedNode("a", "b"), "NamedNode() takes 1 positional argument but 2 were given"),
    (lambda: rdf.DefaultGraph(1), "DefaultGraph() takes 0 positional arguments but 1 was given"),
    (lambda: rdf.NamedNode(value="a", iri="b"),
     "NamedNode() got an unexpected keyword argument 'iri'"),
    (lambda: rdf.NamedNode("a", value="b"), "NamedNode() got multiple values for argument 'value'"),
])
def test_wrong_calls_raise_type_error_in_the_interpreter_wording(call, message):
    with pytest.raises(TypeError) as raised:
        call()
    assert str(raised.value) == message


@pytest.mark.parametrize("value,error", [(1, TypeError), ("\ud800", UnicodeEncodeError)])
def test_conversion_failures_keep_their_type_and_name_the_parameter(value, error):
    with pytest.raises(error) as raised:
        rdf.NamedNode(value)
    assert raised.value.__notes__ == ["while processing 'value'"]


def test_keyword_arguments_are_accepted():
    assert rdf.NamedNode(value="urn:x").value == "urn:x"
