"""The W3C RDF 1.1 and RDF 1.2 RDF/XML suites, read through ``Store.load``.

Negative syntax tests must be refused with ``ValueError``; evaluation tests must give the graph
of the expected N-Triples up to blank-node renaming. Both sides are compared after RDFC-1.0
canonicalization of their quads in a ``Dataset``. Tests that the reader answers the other way on
purpose stay listed below with the reason.
"""

import pytest

from conformance.manifest import expected_failure, read_turtle_manifest, suite_root
from korvan_native import rdf

ROOT = suite_root()
# The RDF 1.2 manifest includes the RDF 1.1 one.
MANIFEST = ROOT / "rdf-tests/rdf/rdf12/rdf-xml/manifest.ttl"

_NAMES_NOT_FORBIDDEN = "no RDF name is forbidden as a node or property name"
_ID_NOT_CHECKED = "rdf:ID is not checked as an XML name and may repeat"
_FIRST_WINS = "the first of rdf:about/rdf:ID/rdf:nodeID or rdf:resource/rdf:nodeID/rdf:parseType wins"
_LITERAL_BINDINGS = "XML literals carry every binding in scope, not exclusive canonical XML"
EXPECTED_FAILURES = {
    **{f"rdfms-rdf-names-use-error-{n:03d}": _NAMES_NOT_FORBIDDEN for n in range(1, 21)},
    "rdfms-abouteach-error001": _NAMES_NOT_FORBIDDEN,
    "rdfms-abouteach-error002": _NAMES_NOT_FORBIDDEN,
    "rdf-containers-syntax-vs-schema-error001": _NAMES_NOT_FORBIDDEN,
    "rdf-containers-syntax-vs-schema-error002": _NAMES_NOT_FORBIDDEN,
    "rdfms-rdf-id-error006": _NAMES_NOT_FORBIDDEN,
    "rdfms-rdf-id-error007": _NAMES_NOT_FORBIDDEN,
    **{f"rdfms-rdf-id-error{n:03d}": _ID_NOT_CHECKED for n in range(1, 6)},
    "rdfms-difference-between-ID-and-about-error1": _ID_NOT_CHECKED,
    "rdfms-syntax-incomplete-error001": "rdf:nodeID also takes the Turtle blank-node label grammar",
    "rdfms-syntax-incomplete-error004": _FIRST_WINS,
    "rdfms-syntax-incomplete-error005": _FIRST_WINS,
    "rdfms-syntax-incomplete-error006": _FIRST_WINS,
    "rdfms-empty-property-elements-error001": _FIRST_WINS,
    "rdfms-empty-property-elements-error002": _FIRST_WINS,
    "xml-canon-test001": _LITERAL_BINDINGS,
    "xml-canon-test002": _LITERAL_BINDINGS,
    "rdf12-xml-an-13": _LITERAL_BINDINGS,
    "rdf12-xml-an-14": _LITERAL_BINDINGS,
    "unrecognised-xml-attributes-test002":
        "an unprefixed attribute is a property, whose IRI is relative and refused",
}


def _tests():
    for entry in read_turtle_manifest(MANIFEST):
        local = entry.id.rsplit("#", 1)[-1]
        marks = []
        if local in EXPECTED_FAILURES:
            marks.append(expected_failure(EXPECTED_FAILURES[local]))
        yield pytest.param(entry, id=local, marks=marks)


def _canonical(quads):
    dataset = rdf.Dataset(quads)
    dataset.canonicalize(rdf.CanonicalizationAlgorithm.RDFC_1_0)
    return sorted(str(q) for q in dataset)


@pytest.mark.parametrize("entry", list(_tests()))
def test_rdfxml(entry):
    data = entry.action.path().read_bytes()
    store = rdf.Store()
    if entry.type == "TestXMLNegativeSyntax":
        with pytest.raises(ValueError):
            store.load(data, rdf.RdfFormat.RDF_XML, base=entry.base_for(entry.action))
        return
    store.load(data, rdf.RdfFormat.RDF_XML, base=entry.base_for(entry.action))
    expected = rdf.Store()
    expected.load(entry.result.path().read_bytes(), rdf.RdfFormat.N_TRIPLES,
                  base=entry.base_for(entry.result))
    assert _canonical(list(store)) == _canonical(list(expected))


def test_every_expected_failure_names_a_test():
    names = {param.id for param in _tests()}
    assert sorted(set(EXPECTED_FAILURES) - names) == []
