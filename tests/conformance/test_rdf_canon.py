"""The W3C RDFC-1.0 suite run through the Python ``Dataset``.

Each evaluation test's input is read into ``Quad`` objects by a small N-Quads reader of the
subset the suite uses, put in a ``Dataset`` and canonicalized; the quads, written as canonical
N-Quads lines by a small writer, must equal the expected canonical N-Quads. Reader and writer
are written here, so that no parser or writer of the library can hide a fault. A map test's
expected issued-identifier map, applied to the input, must give the same quads (the exact maps
are checked natively, against ``try_canonicalize``). The negative test must be refused with the
call-budget message.
"""

import json
import re

import pytest

from conformance.manifest import Iri, read_turtle_manifest, suite_root
from korvan_native import rdf

ROOT = suite_root()
MANIFEST = ROOT / "rdf-canon" / "tests" / "manifest.ttl"
RDFC = "https://w3c.github.io/rdf-canon/tests/vocab#"

ENTRIES = read_turtle_manifest(MANIFEST) if MANIFEST.is_file() else []


_TERM = re.compile(
    r"""\s*(?:
        <(?P<iri>[^>]*)>
      | _:(?P<blank>\S+)
      | "(?P<lex>(?:[^"\\]|\\.)*)"(?:@(?P<lang>[A-Za-z0-9-]+)|\^\^<(?P<dt>[^>]*)>)?
      | (?P<dot>\.)
    )""",
    re.VERBOSE,
)
_ESCAPES = {"t": "\t", "b": "\b", "n": "\n", "r": "\r", "f": "\f", '"': '"', "'": "'",
            "\\": "\\"}


def _unescape(text):
    def one(match):
        body = match.group(1)
        return chr(int(body[1:], 16)) if body[0] in "uU" else _ESCAPES[body]
    return re.sub(r"\\(u[0-9A-Fa-f]{4}|U[0-9A-Fa-f]{8}|.)", one, text)


def read_nquads(text):
    """The quads of an N-Quads document of the suite's subset."""
    quads = []
    for line in text.splitlines():
        if not line.strip():
            continue
        terms, at = [], 0
        while True:
            match = _TERM.match(line, at)
            assert match, f"unreadable N-Quads line: {line!r}"
            at = match.end()
            if match.group("dot"):
                break
            if match.group("iri") is not None:
                terms.append(rdf.NamedNode(_unescape(match.group("iri"))))
            elif match.group("blank") is not None:
                terms.append(rdf.BlankNode(match.group("blank")))
            else:
                datatype = match.group("dt")
                terms.append(rdf.Literal(
                    _unescape(match.group("lex")),
                    datatype=rdf.NamedNode(_unescape(datatype)) if datatype else None,
                    language=match.group("lang")))
        quads.append(rdf.Quad(*terms))
    return quads


_ECHAR = {"\b": "\\b", "\t": "\\t", "\n": "\\n", "\f": "\\f", "\r": "\\r", '"': '\\"',
          "\\": "\\\\"}
XSD_STRING = "http://www.w3.org/2001/XMLSchema#string"


def _canonical_string(text):
    def one(char):
        if char in _ECHAR:
            return _ECHAR[char]
        if ord(char) < 0x20 or ord(char) == 0x7F:
            return f"\\u{ord(char):04X}"
        return char
    return "".join(one(char) for char in text)


def _canonical_term(term, relabel):
    if isinstance(term, rdf.NamedNode):
        return f"<{term.value}>"
    if isinstance(term, rdf.BlankNode):
        return f"_:{relabel.get(term.value, term.value)}"
    text = f'"{_canonical_string(term.value)}"'
    if term.language:
        return text + "@" + term.language
    if term.datatype.value != XSD_STRING:
        return text + f"^^<{term.datatype.value}>"
    return text


def canonical_lines(quads, relabel=None):
    """The distinct canonical N-Quads lines of the quads, sorted, blank nodes relabelled."""
    relabel = relabel or {}
    lines = set()
    for quad in quads:
        terms = [quad.subject, quad.predicate, quad.object]
        if not isinstance(quad.graph_name, rdf.DefaultGraph):
            terms.append(quad.graph_name)
        lines.add(" ".join(_canonical_term(term, relabel) for term in terms) + " .\n")
    return "".join(sorted(lines, key=lambda line: line.encode()))


def _tests():
    for entry in ENTRIES:
        marks = []
        # The test's own name in the suite: its input file's stem and the kind's letter.
        local = entry.action.path().name.split("-")[0] + (
            "m" if entry.type == "RDFC10MapTest" else "c")
        if entry.props(Iri(entry.id), RDFC + "hashAlgorithm"):
            marks.append(pytest.mark.skip(reason="the Dataset canonicalizes with SHA-256 only"))
        yield pytest.param(entry, id=f"{local} {entry.name}", marks=marks)


@pytest.mark.parametrize("entry", list(_tests()))
def test_rdfc10(entry):
    quads = read_nquads(entry.action.path().read_text(encoding="utf-8"))
    dataset = rdf.Dataset(quads)
    if entry.type == "RDFC10NegativeEvalTest":
        with pytest.raises(ValueError, match=re.escape(
                "RDFC-1.0 canonicalization exceeded its call budget (1000000) on a "
                "pathologically symmetric blank graph (10 blanks)")):
            dataset.canonicalize(rdf.CanonicalizationAlgorithm.RDFC_1_0)
        return
    dataset.canonicalize(rdf.CanonicalizationAlgorithm.RDFC_1_0)
    written = canonical_lines(dataset)
    assert "".join(canonical_lines([quad]) for quad in dataset) == written  # canonical order
    if entry.type == "RDFC10MapTest":
        issued = json.loads(entry.result.path().read_text(encoding="utf-8"))
        assert written == canonical_lines(quads, issued)
        return
    assert written == entry.result.path().read_text(encoding="utf-8")
