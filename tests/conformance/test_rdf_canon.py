"""The W3C RDFC-1.0 suite run through the Python ``Dataset``.

Each evaluation test's input is read into ``Quad`` objects by a small N-Quads reader of the
subset the suite uses (written here, so that no parser of the library can hide a fault), put in a
``Dataset`` and canonicalized; the quads, written as N-Quads lines, must equal the expected
canonical N-Quads. The negative test must be refused with the call-budget message.
"""

import re

import pytest

from conformance.manifest import Iri, read_turtle_manifest, suite_root
from korvan_native import rdf

ROOT = suite_root()
MANIFEST = ROOT / "rdf-canon" / "tests" / "manifest.ttl"
RDFC = "https://w3c.github.io/rdf-canon/tests/vocab#"

ENTRIES = read_turtle_manifest(MANIFEST) if MANIFEST.is_file() else []

EXPECTED_FAILURES = {
    # Every N-Triples writer of the system escapes U+0080-U+009F in literals as \u0080-\u009F,
    # where RDFC-1.0 writes those characters as they are.
    "test060c": "canonical N-Quads share the N-Triples escaping of U+0080-U+009F",
}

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


def _tests():
    for entry in ENTRIES:
        marks = []
        # The test's own name in the suite: its input file's stem and the kind's letter.
        local = entry.action.path().name.split("-")[0] + (
            "m" if entry.type == "RDFC10MapTest" else "c")
        if entry.props(Iri(entry.id), RDFC + "hashAlgorithm"):
            marks.append(pytest.mark.skip(reason="the Dataset canonicalizes with SHA-256 only"))
        elif entry.type == "RDFC10MapTest":
            marks.append(pytest.mark.skip(
                reason="the Dataset relabels in place and exposes no issued-identifier map"))
        elif local in EXPECTED_FAILURES:
            marks.append(pytest.mark.xfail(strict=True, reason=EXPECTED_FAILURES[local]))
        yield pytest.param(entry, id=f"{local} {entry.name}", marks=marks)


@pytest.mark.parametrize("entry", list(_tests()))
def test_rdfc10(entry):
    dataset = rdf.Dataset(read_nquads(entry.action.path().read_text(encoding="utf-8")))
    if entry.type == "RDFC10NegativeEvalTest":
        with pytest.raises(ValueError, match="exceeded its call budget"):
            dataset.canonicalize(rdf.CanonicalizationAlgorithm.RDFC_1_0)
        return
    dataset.canonicalize(rdf.CanonicalizationAlgorithm.RDFC_1_0)
    written = "".join(f"{quad} .\n" for quad in dataset)
    assert written == entry.result.path().read_text(encoding="utf-8")
