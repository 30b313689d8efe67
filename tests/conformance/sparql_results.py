"""Reads expected SPARQL results (.srx, .srj) and compares them with a query's answer.

Test infrastructure, independent of the library under test: the expected documents are read
here with the standard library, so that a fault in the library can never hide a test. Terms are
compared as tuples:

    ("iri", text)   ("bnode", label)   ("literal", lexical, datatype, language, direction)
    ("triple", s, p, o)

Solutions are compared as multisets of rows, blank nodes up to a consistent renaming; order only
matters when the query orders its rows.
"""

from __future__ import annotations

import json
import pathlib
import xml.etree.ElementTree as ET

XSD_STRING = "http://www.w3.org/2001/XMLSchema#string"
RDF_LANG_STRING = "http://www.w3.org/1999/02/22-rdf-syntax-ns#langString"
RDF_DIR_LANG_STRING = "http://www.w3.org/1999/02/22-rdf-syntax-ns#dirLangString"
SRX = "{http://www.w3.org/2005/sparql-results#}"
XML_LANG = "{http://www.w3.org/XML/1998/namespace}lang"
ITS_DIR = "{http://www.w3.org/2005/11/its}dir"


def literal(value, datatype=None, language=None, direction=None):
    if language is not None:
        language = language.lower()
        datatype = RDF_DIR_LANG_STRING if direction else RDF_LANG_STRING
    return ("literal", value, datatype or XSD_STRING, language, direction)


# ---- Expected results --------------------------------------------------------------------


def _srx_term(node):
    tag = node.tag[len(SRX):]
    if tag == "uri":
        return ("iri", node.text or "")
    if tag == "bnode":
        return ("bnode", node.text or "")
    if tag == "literal":
        return literal(node.text or "", node.get("datatype"), node.get(XML_LANG),
                       node.get(ITS_DIR))
    if tag == "triple":
        parts = {child.tag[len(SRX):]: _srx_term(child[0]) for child in node}
        return ("triple", parts["subject"], parts["predicate"], parts["object"])
    raise ValueError(f"unknown result term <{tag}>")


def _srj_term(value):
    kind = value["type"]
    if kind == "uri":
        return ("iri", value["value"])
    if kind == "bnode":
        return ("bnode", value["value"])
    if kind in ("literal", "typed-literal"):
        return literal(value["value"], value.get("datatype"), value.get("xml:lang"),
                       value.get("its:dir") or value.get("direction"))
    if kind == "triple":
        parts = value["value"]
        return ("triple", _srj_term(parts["subject"]), _srj_term(parts["predicate"]),
                _srj_term(parts["object"]))
    raise ValueError(f"unknown result term type {kind!r}")


def read_expected(path: pathlib.Path):
    """("boolean", bool) or ("solutions", variables, rows of {variable: term})."""
    if path.suffix == ".srj":
        document = json.loads(path.read_text(encoding="utf-8"))
        if "boolean" in document:
            return ("boolean", document["boolean"])
        rows = [{name: _srj_term(term) for name, term in binding.items()}
                for binding in document["results"]["bindings"]]
        return ("solutions", list(document["head"].get("vars", [])), rows)
    if path.suffix == ".srx":
        root = ET.parse(path).getroot()
        boolean = root.find(f"{SRX}boolean")
        if boolean is not None:
            return ("boolean", boolean.text.strip() == "true")
        variables = [v.get("name") for v in root.find(f"{SRX}head").findall(f"{SRX}variable")]
        rows = []
        for result in root.find(f"{SRX}results").findall(f"{SRX}result"):
            rows.append({b.get("name"): _srx_term(b[0]) for b in result.findall(f"{SRX}binding")})
        return ("solutions", variables, rows)
    raise ValueError(f"unsupported result document {path.name}")


# ---- Actual results ----------------------------------------------------------------------


def term_tuple(term):
    kind = type(term).__name__
    if kind == "NamedNode":
        return ("iri", term.value)
    if kind == "BlankNode":
        return ("bnode", term.value)
    if kind == "Literal":
        return literal(term.value, term.datatype.value, term.language, term.direction)
    if kind == "Triple":
        return ("triple", term_tuple(term.subject), term_tuple(term.predicate),
                term_tuple(term.object))
    raise TypeError(f"not a term: {term!r}")


def actual_rows(result):
    names = [v.value for v in result.variables]
    rows = []
    for solution in result:
        row = {}
        for name in names:
            value = solution[name]
            if value is not None:
                row[name] = term_tuple(value)
        rows.append(row)
    return names, rows


# ---- Comparison --------------------------------------------------------------------------


def _blanks(term, out):
    if term[0] == "bnode":
        out.add(term[1])
    elif term[0] == "triple":
        for part in term[1:]:
            _blanks(part, out)


def _rename(term, mapping):
    if term[0] == "bnode":
        return ("bnode", mapping.get(term[1], term[1]))
    if term[0] == "triple":
        return ("triple",) + tuple(_rename(p, mapping) for p in term[1:])
    return term


def _unify(a, b, mapping, used):
    """Extends the bijection `mapping` (actual label -> expected label) so that a maps to b."""
    if a[0] != b[0]:
        return None
    if a[0] == "bnode":
        if a[1] in mapping:
            return mapping if mapping[a[1]] == b[1] else None
        if b[1] in used:
            return None
        return {**mapping, a[1]: b[1]}
    if a[0] == "triple":
        for x, y in zip(a[1:], b[1:]):
            mapping = _unify(x, y, mapping, used | set(mapping.values()))
            if mapping is None:
                return None
        return mapping
    return mapping if a == b else None


def _row_unify(actual, expected, mapping):
    if actual.keys() != expected.keys():
        return None
    for name in actual:
        mapping = _unify(actual[name], expected[name], mapping, set(mapping.values()))
        if mapping is None:
            return None
    return mapping


def rows_equal(actual, expected, ordered=False):
    """Whether the two row lists are equal as multisets (lists when ordered), blank nodes up to
    a consistent renaming."""
    if len(actual) != len(expected):
        return False
    has_blank = any(t[0] in ("bnode", "triple") for row in actual + expected for t in row.values())
    if not has_blank:
        if ordered:
            return actual == expected
        key = lambda row: sorted(row.items())  # noqa: E731
        return sorted(map(key, actual)) == sorted(map(key, expected))

    def search(index, remaining, mapping):
        if index == len(actual):
            return True
        candidates = [remaining[0]] if ordered else remaining
        for pos, expected_row in enumerate(candidates):
            extended = _row_unify(actual[index], expected_row, mapping)
            if extended is not None:
                rest = remaining[1:] if ordered else remaining[:pos] + remaining[pos + 1:]
                if search(index + 1, rest, extended):
                    return True
        return False

    return search(0, list(expected), {})
