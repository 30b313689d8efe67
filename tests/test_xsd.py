"""The XSD helper functions of the rdf submodule."""

import inspect

import pytest

from korvan import rdf

XSD = "http://www.w3.org/2001/XMLSchema#"


@pytest.mark.parametrize(
    "lexical, datatype, expected",
    [
        ("0a0B", "hexBinary", b"\x0a\x0b"),
        ("", "hexBinary", b""),
        ("abc", "hexBinary", None),
        (" 0a0B", "hexBinary", None),
        ("0g", "hexBinary", None),
        ("aGVs\nbG8=", "base64Binary", b"hello"),
        ("aG=sbG8=", "base64Binary", None),
        ("0a0B", "string", None),
        ("0a0B", "unknown", None),
    ],
)
def test_decode_binary(lexical, datatype, expected):
    assert rdf.xsd_decode_binary(lexical, XSD + datatype) == expected


@pytest.mark.parametrize(
    "left, right, expected",
    [
        (("1", "integer"), ("1.0", "decimal"), 0),
        (("1", "integer"), ("2", "long"), -1),
        (("2.5", "double"), ("2", "integer"), 1),
        (("b", "string"), ("a", "string"), 1),
        (("NaN", "double"), ("1", "double"), None),
        (("abc", "string"), ("1", "integer"), None),
        (("x", "integer"), ("1", "integer"), None),
        (("1", "integer"), ("x", "integer"), None),
        # One side without a timezone, within 14 hours of the other: indeterminate.
        (("2020-01-01T00:00:00Z", "dateTime"), ("2020-01-01T00:00:00", "dateTime"), None),
    ],
)
def test_value_compare(left, right, expected):
    result = rdf.xsd_value_compare(left[0], XSD + left[1], right[0], XSD + right[1])
    assert result == expected
    assert result is None or type(result) is int


@pytest.mark.parametrize(
    "lexical, datatype, expected",
    [
        ("+01", "integer", "1"),
        ("1.50", "decimal", "1.5"),
        ("100", "double", "1.0E2"),
        ("true", "boolean", "true"),
        ("1", "boolean", "true"),
        ("a b", "string", "a b"),
        ("1x", "integer", None),
        ("1", "unknown", None),
    ],
)
def test_canonical_lexical(lexical, datatype, expected):
    assert rdf.xsd_canonical_lexical(lexical, XSD + datatype) == expected


@pytest.mark.parametrize(
    "lexical, datatype, expected",
    [
        ("a\tb", "normalizedString", "a b"),
        ("a\r\nb ", "normalizedString", "a  b "),
        ("  a \n\n b  ", "token", "a b"),
        ("", "token", ""),
        (" \t\n\r ", "token", ""),
        ("a\tb", "language", None),
        ("a\tb", "string", None),
    ],
)
def test_normalize_whitespace(lexical, datatype, expected):
    assert rdf.xsd_normalize_whitespace(lexical, XSD + datatype) == expected


def test_unchanged_text_is_returned_as_is():
    text = "already collapsed"
    assert rdf.xsd_normalize_whitespace(text, XSD + "token") is text


def test_prefixed_datatype_is_not_recognized():
    assert rdf.xsd_decode_binary("0a", "xsd:hexBinary") is None
    assert rdf.xsd_value_compare("1", "xsd:integer", "1", "xsd:integer") is None
    assert rdf.xsd_canonical_lexical("1", "xsd:integer") is None
    assert rdf.xsd_normalize_whitespace("a", "xsd:token") is None


@pytest.mark.parametrize(
    "call, param",
    [
        (lambda: rdf.xsd_decode_binary(1, XSD + "hexBinary"), "lexical"),
        (lambda: rdf.xsd_canonical_lexical("1", None), "datatype"),
        (lambda: rdf.xsd_value_compare(b"1", "d", "1", "d"), "left_lexical"),
        (lambda: rdf.xsd_value_compare("1", "d", "1", 2), "right_datatype"),
        (lambda: rdf.xsd_normalize_whitespace(lexical="a", datatype=3), "datatype"),
    ],
)
def test_argument_that_is_not_str_is_a_type_error(call, param):
    with pytest.raises(TypeError) as raised:
        call()
    assert f"while processing '{param}'" in raised.value.__notes__


def test_keywords_and_signatures():
    assert rdf.xsd_canonical_lexical(datatype=XSD + "integer", lexical="007") == "7"
    assert str(inspect.signature(rdf.xsd_value_compare)) == (
        "(left_lexical, left_datatype, right_lexical, right_datatype)"
    )
    for name in ("xsd_canonical_lexical", "xsd_decode_binary", "xsd_normalize_whitespace"):
        assert str(inspect.signature(getattr(rdf, name))) == "(lexical, datatype)"
        assert getattr(rdf, name).__module__ == "rdf"
